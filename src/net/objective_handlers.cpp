// objective_handlers.cpp — the game mode's objectives as the server moves, takes and
// captures them; packets of the other mode and territories past the count are ignored.
#include "net/objective_handlers.h"

#include <cstdio>

#include "audio/sound.h"
#include "game/gamemode.h"
#include "game/messages.h"
#include "game/player.h"
#include "net/network.h"
#include "net/packet.h"
#include "net/packet_read.h"

namespace {

// Tells read_PacketMoveObject how to interpret object_id, and makes the intel handlers return
// before they touch any state in another mode.
bool ctf() {
    return game_mode.gamemode == GAMEMODE_CTF;
}

// Territory control with an index in use.
bool territory_ok(int index) {
    // The callers pass a uint8_t from the packet, so the index cannot be negative and the upper
    // bound is enough. With a count of 0 every index is refused.
    return game_mode.gamemode == GAMEMODE_TC && index < game_mode.tc.territory_count;
}


// The team indexes teams directly, so callers pass 0 or 1: read_PacketIntelCapture calls this only
// for a capturer on a team, and read_PacketTerritoryCapture folds its team byte to one of the two.
void announce_win(int team) {
    char text[64];
    std::snprintf(text, sizeof text, "%s Team Wins!", teams[team].team_name);
    centre_message_set(text, COLOUR_RED, 5.0f, network.now);
}

// The intel a player of this team takes or drops is the other team's; -1 for a player on
// neither team.
int enemy_intel(int team) {
    if (team == 0)
        return 1;
    if (team == 1)
        return 0;
    return -1;
}

}  // namespace

void read_PacketMoveObject(const uint8_t* payload, size_t length) {
    PacketMoveObject rec;
    if (!packet_read_move_object(payload, length, &rec))
        return;
    if (ctf()) {
        CtfState& s = game_mode.ctf;
        switch (rec.object_id) {
        case 0:
        case 1:
            // A placed intel is no longer carried, so its held bit is cleared and the other one
            // kept. For id 1 the mask is ~2, which is 0xFD as a byte: bit 1 goes, bit 0 stays.
            s.intel_held &= uint8_t(~(1 << rec.object_id));
            packet_position_to_client(rec.pos, s.intel[rec.object_id].pos);
            break;
        case 2:
        case 3:
            // Ids 2 and 3 become base 0 and base 1. The packet's team byte is not used in this
            // mode.
            packet_position_to_client(rec.pos, s.base[rec.object_id - 2]);
            break;
        default:
            break;
        }
    } else if (territory_ok(rec.object_id)) {
        Territory& t = game_mode.tc.territories[rec.object_id];
        // Kept in the client's frame; read_PacketTerritoryCapture later names the map square from
        // this position.
        packet_position_to_client(rec.pos, t.pos);
        t.team = rec.team;
    }
}

void read_PacketIntelPickup(const uint8_t* payload, size_t length) {
    PacketIntelPickup rec;
    if (!packet_read_intel_pickup(payload, length, &rec) || !ctf())
        return;
    const Player& carrier = players[rec.player_id];
    int intel = enemy_intel(carrier.team);
    // A player on neither team gives -1, which must not reach the shift or the array index below.
    // State and chat line are then skipped, but the sound still plays.
    if (intel >= 0) {
        // The bit number is the intel's, not the carrier's team: a pickup by team 0 sets bit 1, so
        // the value 2 is added.
        game_mode.ctf.intel_held |= uint8_t(1 << intel);
        game_mode.ctf.intel[intel].carrier = rec.player_id;
        char line[256];
        std::snprintf(line, sizeof line, "%s has the %s Intel", carrier.name, teams[intel].team_name);
        message_add(&game_hud.chat_lines, line, COLOUR_RED, network.now);
    }
    sound_play_local(SOUND_PICKUP);
}

void read_PacketIntelDrop(const uint8_t* payload, size_t length) {
    PacketIntelDrop rec;
    if (!packet_read_intel_drop(payload, length, &rec) || !ctf())
        return;
    const Player& dropper = players[rec.player_id];
    int intel = enemy_intel(dropper.team);
    if (intel < 0)
        return;
    // The carrier field keeps its old id; the cleared bit is what marks it as no longer valid.
    game_mode.ctf.intel_held &= uint8_t(~(1 << intel));
    packet_position_to_client(rec.pos, game_mode.ctf.intel[intel].pos);
    char line[256];
    std::snprintf(line, sizeof line, "%s has dropped the %s Intel", dropper.name, teams[intel].team_name);
    message_add(&game_hud.chat_lines, line, COLOUR_RED, network.now);
}

void read_PacketIntelCapture(const uint8_t* payload, size_t length) {
    PacketIntelCapture rec;
    if (!packet_read_intel_capture(payload, length, &rec) || !ctf())
        return;
    Player& capturer = players[rec.player_id];
    int team = capturer.team;
    int intel = enemy_intel(team);
    if (intel >= 0) {
        // An intel of 0 or more implies that team is 0 or 1, so it is a valid index here.
        game_mode.ctf.team_score[team]++;
        char line[256];
        std::snprintf(line, sizeof line, "%s has captured the %s Intel", capturer.name, teams[intel].team_name);
        message_add(&game_hud.chat_lines, line, COLOUR_RED, network.now);
    }
    sound_play_local(rec.winning ? SOUND_HORN : SOUND_PICKUP);
    // Outside the team check, so the capturer gets the points even when no team score changes.
    capturer.score += 10;
    if (rec.winning) {
        // A capturer on neither team has no team to name; the round still ends.
        if (intel >= 0)
            announce_win(team);
        // This also wipes the point added above, so a winning capture leaves both scores at 0.
        game_mode.ctf.team_score[0] = 0;
        game_mode.ctf.team_score[1] = 0;
    }
}

void read_PacketTerritoryCapture(const uint8_t* payload, size_t length) {
    PacketTerritoryCapture rec;
    // The reader has to come first, because rec.territory holds a value to check only once it has
    // succeeded.
    if (!packet_read_territory_capture(payload, length, &rec) || !territory_ok(rec.territory))
        return;
    Territory& t = game_mode.tc.territories[rec.territory];
    t.team = rec.team;
    sound_play_local(rec.winning ? SOUND_HORN : SOUND_PICKUP);
    // Keeps the index into teams within 0 and 1: every value other than 1 is named as team 0,
    // while t.team above stores the byte as received.
    int named = rec.team == 1 ? 1 : 0;
    char square[3];
    territory_grid_name(t.pos, square);
    char line[256];
    std::snprintf(line, sizeof line, "%s have captured %c%c", teams[named].team_name, square[0], square[1]);
    message_add(&game_hud.chat_lines, line, COLOUR_RED, network.now);
    if (rec.winning)
        announce_win(named);
}

void read_PacketProgressBar(const uint8_t* payload, size_t length) {
    PacketProgressBar rec;
    if (!packet_read_progress_bar(payload, length, &rec) || !territory_ok(rec.territory))
        return;
    game_mode.progress_bar.territory = rec.territory;
    game_mode.progress_bar.team = rec.team;
    game_mode.progress_bar.rate = float(rec.rate);
    game_mode.progress_bar.progress = rec.progress;  // clamped to 0-1 by the reader
    // Progress is the value at this moment of local time, so it belongs together with the rate and
    // start time set here.
    game_mode.progress_bar.start_time = network.now;
}
