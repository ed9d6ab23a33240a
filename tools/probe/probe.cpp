// probe.cpp — delvora-probe: a scripted game client for the server's tests. It connects, takes
// the map transfer, joins, acts as told (edits, chat, a team change), and prints one line per
// step and per game packet that the test reads. Texts are printed with '_' for spaces; the
// map data line says how long the transfer took from the map start to the state data. Like
// the game's client it echoes the handshake, answers the version request and announces its
// extensions (unless --no-ext); --walk-to sends positions along a path once it has joined;
// --flood-edits N digs and rebuilds the cell underfoot N times as fast as the connection takes
// them (a hostile builder, for the watching clients' load tests). --from connects from another
// local address; --stall stops answering for a while once the map start came, as a client that
// froze.
#include <enet/enet.h>
#include <libdeflate.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/text.h"
#include "net/packet.h"
#include "net/packet_read.h"
#include "net/packet_write.h"
#include "world/vxl.h"

namespace {

struct Probe {
    const char* host = "127.0.0.1";
    const char* from = nullptr;  // local address to connect from; any when unset
    double stall = 0;            // seconds of silence after the map start
    int port = 32887;
    int protocol = 3;
    int cached = 0;
    const char* join = nullptr;  // name to join with
    int team = 0;
    bool garbage = false;
    double hold = 0;
    double timeout = 10;
    const char* save = nullptr;  // where the inflated map goes
    int cell[3] = {-1, -1, -1};  // a cell of the inflated map to report
    bool edit = false;           // after joining: dig the cell underfoot, rebuild it, build a line
                                 // (the line the block tool's delay after the rebuild)
    const char* chat = nullptr;
    const char* team_chat = nullptr;
    int change_team = -1;
    double act_after = 0;  // seconds from the join to the acts above
    const char* act_on = nullptr;  // when set, the acts wait for a player of this name to be created
    bool ext = true;                // answers the extension negotiation as the game's client does
    float path[16][3];              // --walk-to X,Y,Z/X,Y,Z/...: wire positions walked through
    int path_length = 0;
    float speed = 20.0f;            // cells a second along the path
    const char* hunt = nullptr;    // walks up to the player of this name and shoots it until it dies
    double shot_interval = 0.7;    // seconds between the hunt's shots
    long flood_edits = 0;          // after the acts: this many edits of the cell underfoot
};

// Where the walk along the path is.
struct Walk {
    bool started = false;
    bool done = false;
    int next = 0;
    float pos[3] = {0, 0, 0};
    std::chrono::steady_clock::time_point last;
};

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void send(ENetPeer* peer, uint8_t id, const uint8_t* payload, size_t length) {
    std::vector<uint8_t> packet(length + 1);
    packet[0] = id;
    if (length)
        std::memcpy(packet.data() + 1, payload, length);
    enet_peer_send(peer, 0, enet_packet_create(packet.data(), packet.size(), ENET_PACKET_FLAG_RELIABLE));
}

void inflate_map(const std::vector<uint8_t>& z, uint32_t crc, const char* save, const int cell[3]) {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    std::vector<uint8_t> out(4 << 20);
    size_t got = 0;
    libdeflate_result r;
    while ((r = libdeflate_zlib_decompress(d, z.data(), z.size(), out.data(), out.size(), &got)) ==
               LIBDEFLATE_INSUFFICIENT_SPACE &&
           out.size() < (64u << 20))
        out.resize(out.size() * 2);
    libdeflate_free_decompressor(d);
    if (r != LIBDEFLATE_SUCCESS) {
        std::printf("map inflate_failed=%d\n", int(r));
        return;
    }
    uint32_t sum = uint32_t(crc32(0L, out.data(), uInt(got)));
    VxlMap world{};
    bool readable = vxl_create(&world, 512, 512, 64, out.data(), got);
    if (cell[0] >= 0)
        std::printf("cell x=%d y=%d z=%d solid=%d\n", cell[0], cell[1], cell[2],
                    int(vxl_is_solid(&world, cell[0], cell[1], cell[2])));
    vxl_free(&world);
    std::printf("map inflated=%zu crc_ok=%d vxl_ok=%d\n", got, sum == crc, int(readable));
    if (save) {
        FILE* f = std::fopen(save, "wb");
        if (f) {
            std::fwrite(out.data(), 1, got, f);
            std::fclose(f);
        }
    }
}

void print_text(const char* head, const char* text) {
    std::printf("%s", head);
    for (const char* c = text; *c; c++)
        std::putchar(*c == ' ' ? '_' : *c);
    std::printf("\n");
}

void send_block(ENetPeer* peer, int me, int action, int x, int y, int z) {
    PacketBlockAction a = {uint8_t(me), uint8_t(action), {x, y, z}};
    uint8_t buf[16];
    send(peer, PACKET_BLOCK_ACTION, buf, packet_write_block_action(&a, buf, sizeof buf));
}

// The flood of edits under way: dig and rebuild alternate, so the builder never runs out.
struct Flood {
    long sent = 0;
    bool reported = false;
    std::chrono::steady_clock::time_point start;
};

// Edits queued at once while ENet still has fewer than this many commands waiting to go: as
// fast as the connection takes them, without the probe's own queue growing without end.
constexpr size_t kFloodBatch = 256;
constexpr size_t kFloodQueued = 4096;

void flood_step(ENetPeer* peer, const Probe& o, int me, const float pos[3], Flood* f) {
    if (f->sent >= o.flood_edits) {
        if (!f->reported) {
            f->reported = true;
            std::printf("flood_done edits=%ld seconds=%.2f\n", f->sent, seconds_since(f->start));
        }
        return;
    }
    if (f->sent == 0)
        f->start = std::chrono::steady_clock::now();
    if (enet_list_size(&peer->outgoingCommands) >= kFloodQueued)
        return;
    const int x = int(pos[0]), y = int(pos[1]), ground = int(pos[2] + 2.5f);
    for (size_t i = 0; i < kFloodBatch && f->sent < o.flood_edits; i++, f->sent++)
        send_block(peer, me, f->sent % 2 == 0 ? 1 : 0, x, y, ground);
}

// The hunt: walk by keys toward the prey as the server's world updates show both, stop near
// it, then fire a torso hit with the view on it every shot interval until the prey's kill.
struct Hunt {
    int prey = -1;
    float pos[256][3] = {};
    bool walking = false;
    double stopped_at = -1;
    double last_turn = -1;
    double last_shot = -1;
    int shots = 0;
    bool done = false;
};

void send_orientation(ENetPeer* peer, float x, float y, float z) {
    float len = std::sqrt(x * x + y * y + z * z);
    PacketOrientationData o = {{x / len, y / len, z / len}};
    uint8_t buf[16];
    send(peer, PACKET_ORIENTATION_DATA, buf, packet_write_orientation_data(&o, buf, sizeof buf));
}

void send_keys(ENetPeer* peer, int me, uint8_t keys) {
    PacketInputData in = {uint8_t(me), keys};
    uint8_t buf[4];
    send(peer, PACKET_INPUT_DATA, buf, packet_write_input_data(&in, buf, sizeof buf));
}

void hunt_step(ENetPeer* peer, int me, Hunt* h, double now, double interval) {
    if (h->done || h->prey < 0)
        return;
    const float* mine = h->pos[me];
    const float* prey = h->pos[h->prey];
    float dx = prey[0] - mine[0], dy = prey[1] - mine[1];
    float flat = std::sqrt(dx * dx + dy * dy);
    if (h->stopped_at < 0) {
        if (flat > 5.0f) {
            if (now - h->last_turn > 0.1) {
                send_orientation(peer, dx, dy, 0.0f);
                h->last_turn = now;
            }
            if (!h->walking) {
                send_keys(peer, me, 1 | 128);  // forward, sprinting
                h->walking = true;
                std::printf("hunt walking distance=%.1f\n", flat);
            }
            return;
        }
        send_keys(peer, me, 0);
        h->walking = false;
        h->stopped_at = now;
        std::printf("hunt near distance=%.1f\n", flat);
        return;
    }
    if (now - h->stopped_at < 0.8 || now - h->last_shot < interval || h->shots >= 8)
        return;
    // From the eye (1.1 over the body's position) to the middle of the prey's torso.
    send_orientation(peer, dx, dy, (prey[2] - 0.35f) - (mine[2] - 1.1f));
    uint8_t buf[4];
    PacketWeaponInput fire = {uint8_t(me), 1};
    send(peer, PACKET_WEAPON_INPUT, buf, packet_write_weapon_input(&fire, buf, sizeof buf));
    PacketHit hit = {uint8_t(h->prey), 0};
    send(peer, PACKET_HIT, buf, packet_write_hit(&hit, buf, sizeof buf));
    PacketWeaponInput release = {uint8_t(me), 0};
    send(peer, PACKET_WEAPON_INPUT, buf, packet_write_weapon_input(&release, buf, sizeof buf));
    h->last_shot = now;
    h->shots++;
    std::printf("hunt shot=%d\n", h->shots);
}

// A block line the edit sends once the block tool is ready again.
struct PendingLine {
    bool due = false;
    double at = 0;
    PacketBlockLine line{};
};

// What the probe does once its player exists, standing at the wire position pos, at now.
void act(ENetPeer* peer, const Probe& o, int me, const float pos[3], double now, PendingLine* later) {
    int x = int(pos[0]), y = int(pos[1]), ground = int(pos[2] + 2.5f);
    uint8_t buf[300];
    if (o.edit) {
        std::printf("edit x=%d y=%d z=%d\n", x, y, ground);
        send_block(peer, me, 1, x, y, ground);
        send_block(peer, me, 0, x, y, ground);
        // The block tool's delay (0.5 s) and some.
        *later = {true, now + 0.6, {uint8_t(me), {x + 1, y, ground - 1}, {x + 3, y, ground - 1}}};
    }
    for (int type = 0; type < 2; type++) {
        const char* text = type ? o.team_chat : o.chat;
        if (!text)
            continue;
        PacketChatMessage chat{};
        chat.player_id = uint8_t(me);
        chat.chat_type = uint8_t(type);
        text_copy(chat.text, text);
        send(peer, PACKET_CHAT_MESSAGE, buf, packet_write_chat_message(&chat, buf, sizeof buf));
    }
    if (o.change_team >= 0) {
        PacketChangeTeam change = {uint8_t(me), uint8_t(o.change_team)};
        send(peer, PACKET_CHANGE_TEAM, buf, packet_write_change_team(&change, buf, sizeof buf));
    }
}

// Moves the walker along the path by the time since its last step, and sends the position.
void step_walk(ENetPeer* peer, const Probe& o, Walk* w) {
    auto now = std::chrono::steady_clock::now();
    float budget = float(std::chrono::duration<double>(now - w->last).count()) * o.speed;
    if (budget < 0.5f && w->next > 0)
        return;  // some 25 positions a second at the default speed
    w->last = now;
    while (w->next < o.path_length && budget > 0) {
        const float* to = o.path[w->next];
        float d[3] = {to[0] - w->pos[0], to[1] - w->pos[1], to[2] - w->pos[2]};
        float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (length <= budget) {
            std::memcpy(w->pos, to, sizeof w->pos);
            budget -= length;
            w->next++;
            std::printf("waypoint n=%d x=%.2f y=%.2f z=%.2f\n", w->next, to[0], to[1], to[2]);
        } else {
            for (int k = 0; k < 3; k++)
                w->pos[k] += d[k] / length * budget;
            budget = 0;
        }
    }
    PacketPositionData at = {{w->pos[0], w->pos[1], w->pos[2]}};
    uint8_t buf[16];
    send(peer, PACKET_POSITION_DATA, buf, packet_write_position_data(&at, buf, sizeof buf));
    if (w->next >= o.path_length) {
        w->done = true;
        std::printf("walk_done\n");
    }
}

int run(const Probe& o) {
    ENetAddress local{};
    if (o.from) {
        enet_address_set_host_ip(&local, o.from);
        local.port = ENET_PORT_ANY;
    }
    ENetHost* host = enet_host_create(o.from ? &local : nullptr, 1, 1, 0, 0);
    if (!host) {
        std::printf("no_host\n");
        return 1;
    }
    enet_host_compress_with_range_coder(host);
    ENetAddress address{};
    enet_address_set_host_ip(&address, o.host);
    address.port = uint16_t(o.port);
    ENetPeer* peer = enet_host_connect(host, &address, 1, uint32_t(o.protocol));
    ENetEvent ev;
    // A loaded machine can take seconds to answer; a server that refuses may do so before the
    // connection is reported, and that refusal is what the caller wants to see.
    int first = enet_host_service(host, &ev, 10000);
    if (first > 0 && ev.type == ENET_EVENT_TYPE_DISCONNECT) {
        std::printf("disconnected reason=%u\n", ev.data);
        enet_host_destroy(host);
        return 0;
    }
    if (first <= 0 || ev.type != ENET_EVENT_TYPE_CONNECT) {
        std::printf("no_response\n");
        return 1;
    }
    std::printf("connected\n");
    std::fflush(stdout);

    auto start = std::chrono::steady_clock::now();
    std::vector<uint8_t> z;
    int pieces = 0;
    size_t largest = 0;
    uint32_t crc = 0;
    auto map_start_at = start;
    int me = -1;
    bool loaded = false, joined = false;
    double done_at = -1;  // when the scripted part ended; the hold runs from here
    bool acted = false;
    bool act_on_seen = o.act_on == nullptr;
    float spawn_pos[3] = {0, 0, 0};
    Walk walk;
    Hunt hunt;
    Flood flood;
    PendingLine line;
    bool stalled = false;
    while (seconds_since(start) < o.timeout) {
        const bool flooding = acted && o.flood_edits > 0 && !flood.reported;
        if (flooding) {
            flood_step(peer, o, me, spawn_pos, &flood);
            std::fflush(stdout);
        }
        if (line.due && seconds_since(start) >= line.at) {
            line.due = false;
            uint8_t buf[64];
            send(peer, PACKET_BLOCK_LINE, buf, packet_write_block_line(&line.line, buf, sizeof buf));
        }
        if (o.hunt && joined) {
            hunt_step(peer, me, &hunt, seconds_since(start), o.shot_interval);
            std::fflush(stdout);
        }
        bool walking = acted && walk.started && !walk.done;
        if (done_at >= 0 && seconds_since(start) - done_at >= o.hold && !walking && !flooding)
            break;
        if (joined && act_on_seen && !acted && seconds_since(start) - done_at >= o.act_after) {
            acted = true;
            act(peer, o, me, spawn_pos, seconds_since(start), &line);
            if (o.path_length > 0) {
                walk.started = true;
                std::memcpy(walk.pos, spawn_pos, sizeof walk.pos);
                walk.last = std::chrono::steady_clock::now();
            }
        }
        if (walking) {
            step_walk(peer, o, &walk);
            if (walk.done)
                done_at = seconds_since(start);  // the hold runs from the end of the walk
        }
        int got = enet_host_service(host, &ev, flooding ? 0 : 20);
        if (got <= 0)
            continue;
        if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
            std::printf("disconnected reason=%u\n", ev.data);
            enet_host_destroy(host);
            return 0;
        }
        if (ev.type != ENET_EVENT_TYPE_RECEIVE)
            continue;
        const uint8_t* data = ev.packet->data;
        size_t length = ev.packet->dataLength;
        const uint8_t* payload = data + 1;
        size_t n = length - 1;
        const PacketLayout* layout = length ? packet_layout(PACKET_TO_CLIENT, data[0]) : nullptr;
        std::vector<uint8_t> record(layout ? layout->record_size + 1 : 1);
        if (!layout || !layout->read(payload, n, record.data())) {
            std::printf("unreadable id=%d length=%zu\n", length ? data[0] : -1, length);
        } else if (data[0] == PACKET_MAP_START) {
            PacketMapStart s;
            packet_read_map_start(payload, n, &s);
            crc = s.crc;
            map_start_at = std::chrono::steady_clock::now();
            std::printf("map_start size=%u crc=%08X name=%s\n", s.size, s.crc, s.name);
            PacketMapCached answer = {uint8_t(o.cached)};
            uint8_t buf[1];
            send(peer, PACKET_MAP_CACHED, buf, packet_write_map_cached(&answer, buf, sizeof buf));
            if (o.stall > 0 && !stalled) {
                // Not even ENet's acknowledgements go out meanwhile.
                stalled = true;
                std::fflush(stdout);
                std::this_thread::sleep_for(std::chrono::duration<double>(o.stall));
                std::printf("stalled seconds=%.1f\n", o.stall);
            }
        } else if (data[0] == PACKET_MAP_DATA) {
            z.insert(z.end(), payload, payload + n);
            pieces++;
            largest = std::max(largest, n);
        } else if (data[0] == PACKET_STATE_DATA) {
            PacketStateData s;
            packet_read_state_data(payload, n, &s);
            me = s.player_id;
            loaded = true;
            std::printf("map_data count=%d bytes=%zu max=%zu seconds=%.3f\n", pieces, z.size(), largest,
                        seconds_since(map_start_at));
            std::printf("state_data player=%d mode=%d team0=%s team1=%s\n", s.player_id, s.gamemode, s.team_name[0],
                        s.team_name[1]);
            std::printf("fog rgb=%d,%d,%d\n", int(s.fog_color & 0xFF), int(s.fog_color >> 8 & 0xFF),
                        int(s.fog_color >> 16 & 0xFF));
            if (s.gamemode == PACKET_MODE_TC) {
                std::printf("territories count=%d\n", s.tc.territory_count);
                for (int i = 0; i < s.tc.territory_count; i++)
                    std::printf("territory i=%d pos=%.2f,%.2f,%.2f team=%d\n", i, s.tc.territories[i].pos[0],
                                s.tc.territories[i].pos[1], s.tc.territories[i].pos[2], s.tc.territories[i].team);
            }
            if (s.gamemode == PACKET_MODE_CTF)
                std::printf("ctf limit=%d score0=%d score1=%d intel0=%.2f,%.2f,%.2f intel1=%.2f,%.2f,%.2f "
                            "base0=%.2f,%.2f,%.2f base1=%.2f,%.2f,%.2f\n",
                            s.ctf.capture_limit, s.ctf.team_score[0], s.ctf.team_score[1], s.ctf.intel_pos[0][0],
                            s.ctf.intel_pos[0][1], s.ctf.intel_pos[0][2], s.ctf.intel_pos[1][0], s.ctf.intel_pos[1][1],
                            s.ctf.intel_pos[1][2], s.ctf.base[0][0], s.ctf.base[0][1], s.ctf.base[0][2],
                            s.ctf.base[1][0], s.ctf.base[1][1], s.ctf.base[1][2]);
            if (!z.empty())
                inflate_map(z, crc, o.save, o.cell);
            z.clear();
            pieces = 0;
            if (o.garbage) {
                const uint8_t junk[] = {0xEE, 1, 2, 3};
                send(peer, 200, junk, sizeof junk);
            }
            if (o.join) {
                PacketExistingPlayer j{};
                j.player_id = uint8_t(me);
                j.team = uint8_t(o.team);
                j.held_tool = 2;
                j.color = 0x808080;
                text_copy(j.name, o.join);
                uint8_t buf[64];
                send(peer, PACKET_EXISTING_PLAYER, buf, packet_write_existing_player(&j, buf, sizeof buf));
            } else if (!o.garbage) {
                done_at = seconds_since(start);
            }
        } else if (data[0] == PACKET_CREATE_PLAYER) {
            PacketCreatePlayer c;
            packet_read_create_player(payload, n, &c);
            std::printf("create_player id=%d team=%d name=%s x=%.2f y=%.2f z=%.2f\n", c.player_id, c.team, c.name,
                        c.pos[0], c.pos[1], c.pos[2]);
            if (o.act_on && std::strcmp(c.name, o.act_on) == 0)
                act_on_seen = true;
            std::memcpy(hunt.pos[c.player_id], c.pos, sizeof c.pos);
            if (o.hunt && std::strcmp(c.name, o.hunt) == 0 && hunt.prey < 0)
                hunt.prey = c.player_id;
            if (c.player_id == me && !joined) {
                joined = true;
                done_at = seconds_since(start);
                std::memcpy(spawn_pos, c.pos, sizeof spawn_pos);
            }
        } else if (data[0] == PACKET_EXISTING_PLAYER) {
            PacketExistingPlayer e;
            packet_read_existing_player(payload, n, &e);
            std::printf("existing_player id=%d name=%s\n", e.player_id, e.name);
            if (o.hunt && std::strcmp(e.name, o.hunt) == 0 && hunt.prey < 0)
                hunt.prey = e.player_id;
        } else if (data[0] == PACKET_PLAYER_LEFT) {
            auto* left = reinterpret_cast<PacketPlayerLeft*>(record.data());
            std::printf("player_left id=%d\n", left->player_id);
        } else if (data[0] == PACKET_WORLD_UPDATE) {
            auto* u = reinterpret_cast<PacketWorldUpdate*>(record.data());
            std::printf("world_update count=%u", u->count);
            for (uint32_t i = 0; i < u->count; i++) {
                const PacketWorldUpdateEntry* e = &u->entries[i];
                int id = u->has_ids ? e->player_id : int(i);
                if (e->pos[0] != 0 || e->pos[1] != 0 || e->pos[2] != 0) {
                    if (!o.hunt)
                        std::printf(" %d=%.2f,%.2f,%.2f", id, e->pos[0], e->pos[1], e->pos[2]);
                    std::memcpy(hunt.pos[id & 255], e->pos, sizeof e->pos);
                }
            }
            std::printf(" layout=%d\n", u->has_ids ? 25 : 24);
        } else if (data[0] == PACKET_BLOCK_ACTION) {
            auto* a = reinterpret_cast<PacketBlockAction*>(record.data());
            std::printf("block_action id=%d action=%d x=%d y=%d z=%d\n", a->player_id, a->action, a->pos[0], a->pos[1],
                        a->pos[2]);
        } else if (data[0] == PACKET_BLOCK_LINE) {
            auto* l = reinterpret_cast<PacketBlockLine*>(record.data());
            std::printf("block_line id=%d x1=%d x2=%d\n", l->player_id, l->start[0], l->end[0]);
        } else if (data[0] == PACKET_CHAT_MESSAGE) {
            auto* c = reinterpret_cast<PacketChatMessage*>(record.data());
            char head[64];
            std::snprintf(head, sizeof head, "chat id=%d type=%d text=", c->player_id, c->chat_type);
            print_text(head, c->text);
        } else if (data[0] == PACKET_KILL_ACTION) {
            auto* k = reinterpret_cast<PacketKillAction*>(record.data());
            std::printf("kill_action victim=%d killer=%d type=%d respawn=%d\n", k->victim_id, k->killer_id, k->kill_type,
                        k->respawn_time);
            if (k->victim_id == hunt.prey)
                hunt.done = true;
        } else if (data[0] == PACKET_SET_HP) {
            auto* hp = reinterpret_cast<PacketSetHP*>(record.data());
            std::printf("set_hp hp=%d type=%d x=%.2f y=%.2f\n", hp->health, hp->damage_type, hp->source[0],
                        hp->source[1]);
        } else if (data[0] == PACKET_SET_COLOR) {
            auto* c = reinterpret_cast<PacketSetColor*>(record.data());
            std::printf("set_color id=%d rgb=%d,%d,%d\n", c->player_id, int(c->color & 0xFF), int(c->color >> 8 & 0xFF),
                        int(c->color >> 16 & 0xFF));
        } else if (data[0] == PACKET_HANDSHAKE_INIT) {
            auto* h = reinterpret_cast<PacketHandshakeInit*>(record.data());
            std::printf("handshake length=%zu\n", h->length);
            if (o.ext) {
                std::vector<uint8_t> echo(payload, payload + n);
                send(peer, PACKET_HANDSHAKE_RETURN, echo.data(), echo.size());
            }
        } else if (data[0] == PACKET_VERSION_REQUEST) {
            std::printf("version_request\n");
            if (o.ext) {
                PacketVersionResponse v{};
                v.client_id = 'P';
                v.major = 0;
                v.minor = 1;
                v.revision = 5;
                text_copy(v.text, "delvora-probe");
                uint8_t buf[96];
                send(peer, PACKET_VERSION_RESPONSE, buf, packet_write_version_response(&v, buf, sizeof buf));
            }
        } else if (data[0] == PACKET_EXT_INFO) {
            auto* e = reinterpret_cast<PacketExtInfo*>(record.data());
            std::printf("ext_info count=%d ids=", e->count);
            for (int i = 0; i < e->count; i++)
                std::printf("%s%02X", i ? "," : "", e->extensions[i].id);
            std::printf("\n");
            if (o.ext) {
                PacketExtInfo mine{};
                mine.count = 4;
                const uint8_t ids[4] = {0x00, 0xC0, 0xC1, 0xC2};
                for (int i = 0; i < 4; i++)
                    mine.extensions[i] = {ids[i], 1};
                uint8_t buf[16];
                send(peer, PACKET_EXT_INFO, buf, packet_write_ext_info(&mine, buf, sizeof buf));
            }
        } else if (data[0] == PACKET_INTEL_PICKUP) {
            std::printf("intel_pickup id=%d\n", reinterpret_cast<PacketIntelPickup*>(record.data())->player_id);
        } else if (data[0] == PACKET_INTEL_CAPTURE) {
            auto* c = reinterpret_cast<PacketIntelCapture*>(record.data());
            std::printf("intel_capture id=%d winning=%d\n", c->player_id, c->winning);
        } else if (data[0] == PACKET_INTEL_DROP) {
            auto* d = reinterpret_cast<PacketIntelDrop*>(record.data());
            std::printf("intel_drop id=%d x=%.2f y=%.2f z=%.2f\n", d->player_id, d->pos[0], d->pos[1], d->pos[2]);
        } else if (data[0] == PACKET_MOVE_OBJECT) {
            auto* m = reinterpret_cast<PacketMoveObject*>(record.data());
            std::printf("move_object id=%d team=%d x=%.2f y=%.2f z=%.2f\n", m->object_id, m->team, m->pos[0],
                        m->pos[1], m->pos[2]);
        } else if (data[0] == PACKET_RESTOCK) {
            std::printf("restock id=%d\n", reinterpret_cast<PacketRestock*>(record.data())->player_id);
        } else if (data[0] == PACKET_PROGRESS_BAR) {
            auto* b = reinterpret_cast<PacketProgressBar*>(record.data());
            std::printf("progress_bar territory=%d team=%d rate=%d progress=%.2f\n", b->territory, b->team, b->rate,
                        b->progress);
        } else if (data[0] == PACKET_TERRITORY_CAPTURE) {
            auto* c = reinterpret_cast<PacketTerritoryCapture*>(record.data());
            std::printf("territory_capture territory=%d winning=%d team=%d\n", c->territory, c->winning, c->team);
        } else if (data[0] == PACKET_FOG_COLOR) {
            uint32_t c = reinterpret_cast<PacketFogColor*>(record.data())->color;
            std::printf("fog_color rgb=%d,%d,%d\n", int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
        } else if (data[0] == PACKET_INPUT_DATA) {
            auto* in = reinterpret_cast<PacketInputData*>(record.data());
            std::printf("input_data id=%d keys=%d\n", in->player_id, in->keys);
        }
        std::fflush(stdout);
        enet_packet_destroy(ev.packet);
    }
    std::printf(done_at >= 0 ? "done\n" : "timeout loaded=%d\n", int(loaded));
    enet_peer_disconnect(peer, 0);
    while (enet_host_service(host, &ev, 500) > 0) {
        if (ev.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(ev.packet);
        else if (ev.type == ENET_EVENT_TYPE_DISCONNECT)
            break;
    }
    enet_host_destroy(host);
    return done_at >= 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Probe o;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (std::strcmp(a, "--garbage") == 0) {
            o.garbage = true;
            continue;
        }
        if (std::strcmp(a, "--no-ext") == 0) {
            o.ext = false;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "delvora-probe: %s needs a value\n", a);
            return 2;
        }
        const char* v = argv[++i];
        if (std::strcmp(a, "--host") == 0)
            o.host = v;
        else if (std::strcmp(a, "--from") == 0)
            o.from = v;
        else if (std::strcmp(a, "--stall") == 0)
            o.stall = std::atof(v);
        else if (std::strcmp(a, "--port") == 0)
            o.port = std::atoi(v);
        else if (std::strcmp(a, "--protocol") == 0)
            o.protocol = std::atoi(v);
        else if (std::strcmp(a, "--cached") == 0)
            o.cached = std::atoi(v);
        else if (std::strcmp(a, "--join") == 0)
            o.join = v;
        else if (std::strcmp(a, "--team") == 0)
            o.team = std::atoi(v);
        else if (std::strcmp(a, "--hold") == 0)
            o.hold = std::atof(v);
        else if (std::strcmp(a, "--timeout") == 0)
            o.timeout = std::atof(v);
        else if (std::strcmp(a, "--save") == 0)
            o.save = v;
        else if (std::strcmp(a, "--cell") == 0)
            std::sscanf(v, "%d,%d,%d", &o.cell[0], &o.cell[1], &o.cell[2]);
        else if (std::strcmp(a, "--edit") == 0)
            o.edit = std::atoi(v) != 0;
        else if (std::strcmp(a, "--hunt") == 0)
            o.hunt = v;
        else if (std::strcmp(a, "--shot-interval") == 0)
            o.shot_interval = std::atof(v);
        else if (std::strcmp(a, "--chat") == 0)
            o.chat = v;
        else if (std::strcmp(a, "--team-chat") == 0)
            o.team_chat = v;
        else if (std::strcmp(a, "--act-after") == 0)
            o.act_after = std::atof(v);
        else if (std::strcmp(a, "--act-on") == 0)
            o.act_on = v;
        else if (std::strcmp(a, "--change-team") == 0)
            o.change_team = std::atoi(v);
        else if (std::strcmp(a, "--flood-edits") == 0)
            o.flood_edits = std::atol(v);
        else if (std::strcmp(a, "--speed") == 0)
            o.speed = float(std::atof(v));
        else if (std::strcmp(a, "--walk-to") == 0) {
            // Waypoints separated by '/'.
            for (const char* w = v; *w && o.path_length < 16;) {
                float* at = o.path[o.path_length];
                if (std::sscanf(w, "%f,%f,%f", &at[0], &at[1], &at[2]) != 3) {
                    std::fprintf(stderr, "delvora-probe: bad waypoint in %s\n", v);
                    return 2;
                }
                o.path_length++;
                const char* slash = std::strchr(w, '/');
                if (!slash)
                    break;
                w = slash + 1;
            }
        }
        else {
            std::fprintf(stderr, "delvora-probe: unknown argument %s\n", a);
            return 2;
        }
    }
    enet_initialize();
    int status = run(o);
    enet_deinitialize();
    return status;
}
