// handlers.cpp — the packet handler table of the client, the state packet, the fog colour and
// chat messages.
#include "net/handlers.h"

#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "core/color.h"
#include "core/log.h"
#include "core/text.h"
#include "game/camera.h"
#include "game/gamemode.h"
#include "game/messages.h"
#include "game/player.h"
#include "game/weapon.h"
#include "net/ext_handlers.h"
#include "net/map_transfer.h"
#include "net/objective_handlers.h"
#include "net/packet.h"
#include "net/packet_read.h"
#include "net/player_handlers.h"
#include "net/world_handlers.h"
#include "world/map.h"

namespace {

// Applies the packets about the session as a whole (game state, fog colour, chat) and fills the
// table that leads from packet ids to handlers. Each handler here unpacks its payload through a
// packet reader, returns early if that fails, and spreads the record over shared state such as
// teams, game_mode, players, game_hud and network. The state packet is the one with a fixed order:
// the game state is applied first, and map_transfer_finish is called after it.
void set_fog(uint32_t color) {
    // Colour bytes of 0 to 255 become 0 to 1, so 128 gives about 0.502.
    fog_color[0] = float(color_red(color)) / 255.0f;
    fog_color[1] = float(color_green(color)) / 255.0f;
    fog_color[2] = float(color_blue(color)) / 255.0f;
}

// Teams, mode and fog; then the local player's slot, inventory and first screen.
void apply_game_state(const PacketStateData& s) {
    for (int t = 0; t < TEAM_COUNT; t++) {
        text_copy(teams[t].team_name, sizeof teams[t].team_name, s.team_name[t]);
        teams[t].team_color[0] = color_red(s.team_color[t]);
        teams[t].team_color[1] = color_green(s.team_color[t]);
        teams[t].team_color[2] = color_blue(s.team_color[t]);
    }
    // The mode decides which part of the record is used. An unknown one is logged and leaves
    // game_mode as it was, while the fog, the player's slot and the inventory below are still set.
    if (s.gamemode == PACKET_MODE_CTF) {
        game_mode.gamemode = GAMEMODE_CTF;
        CtfState& c = game_mode.ctf;
        c.team_score[0] = s.ctf.team_score[0];
        c.team_score[1] = s.ctf.team_score[1];
        c.capture_limit = s.ctf.capture_limit;
        c.intel_held = s.ctf.intel_flags;
        for (int t = 0; t < TEAM_COUNT; t++) {
            c.intel[t].carrier = s.ctf.intel_carrier[t];
            packet_position_to_client(s.ctf.intel_pos[t], c.intel[t].pos);
            packet_position_to_client(s.ctf.base[t], c.base[t]);
        }
    } else if (s.gamemode == PACKET_MODE_TC) {
        game_mode.gamemode = GAMEMODE_TC;
        game_mode.tc.territory_count = s.tc.territory_count;  // at most 16 from the reader
        // Copies every slot the table has; territory_count tells how many of them are in use.
        for (int i = 0; i < TERRITORIES_MAX; i++) {
            packet_position_to_client(s.tc.territories[i].pos, game_mode.tc.territories[i].pos);
            game_mode.tc.territories[i].team = s.tc.territories[i].team;
        }
    } else {
        log_error("Unknown gamemode!");
    }
    sound_play_local(SOUND_INTRO);
    set_fog(s.fog_color);

    // Must be set before the next lines, which use it to pick the player record. The weapon
    // already stored in that record decides the ammunition of the spawn.
    local_player_id = s.player_id;
    Player& local = players[local_player_id];
    local_inventory_spawn(local.weapon);
    local.block_color[0] = local.block_color[1] = local.block_color[2] = 111;

    camera.mode = CAMERA_OVERVIEW;
    game_hud.team_selection_due = true;
    // Cleared before read_PacketStateData calls map_transfer_finish, so loading already counts as
    // over when that runs.
    map_transfer.map_loading = false;
    game_hud.centre_message.duration = 0.0f;
    log_info("map data was %i bytes", map_transfer.map_received);
}

// "%s (%s)" with the sender's team, "%s (Spectator)", or nothing for a sender who left or
// is on no known team.
void chat_prefix(const Player& sender, char* out, size_t size) {
    // Ends the text before any return, because the caller passes an uninitialised buffer and reads
    // it as a string even when there is no prefix.
    out[0] = '\0';
    if (!sender.connected)
        return;
    // The test also guards the index into teams; a spectator has no entry to take a name from and
    // gets a fixed word.
    if (sender.team == 0 || sender.team == 1)
        std::snprintf(out, size, "%s (%s)", sender.name, teams[sender.team].team_name);
    else if (sender.team == TEAM_SPECTATOR)
        std::snprintf(out, size, "%s (Spectator)", sender.name);
}

}  // namespace

void read_PacketStateData(const uint8_t* payload, size_t length) {
    PacketStateData state;
    // A packet that cannot be read leaves the game state alone and does not finish the map
    // transfer either.
    if (!packet_read_state_data(payload, length, &state))
        return;
    apply_game_state(state);
    map_transfer_finish();
}

void read_PacketFogColor(const uint8_t* payload, size_t length) {
    PacketFogColor rec;
    if (!packet_read_fog_color(payload, length, &rec))
        return;
    set_fog(rec.color);
}

// The type picks the destination. 0 and 1 become prefixed chat lines, white or in a team's colour;
// 2 is a red line or the kick reason; 3 to 6 are centre messages that differ in colour, with a
// beep for 5 and 6.
void read_PacketChatMessage(const uint8_t* payload, size_t length) {
    PacketChatMessage rec;
    if (!packet_read_chat_message(payload, length, &rec))
        return;
    const Player& sender = players[rec.player_id];
    char line[256];  // a line holds at most 255 characters, the prefix included
    switch (rec.chat_type) {
    case 0:
    case 1: {
        char prefix[64];
        chat_prefix(sender, prefix, sizeof prefix);
        // Builds the line in three appends, measuring the text again before each so that the size
        // passed is the space left. With the prefix "abc (Red)", 9 characters are used and 247
        // bytes remain for ": ", then 245 for the message. An empty prefix leaves a line that
        // starts with ": ".
        text_copy(line, sizeof line, prefix);
        size_t used = std::strlen(line);
        text_copy(line + used, sizeof line - used, ": ");
        used = std::strlen(line);
        text_copy(line + used, sizeof line - used, rec.text);
        uint32_t colour = COLOUR_WHITE;
        if (rec.chat_type == 1) {
            // A sender who already left is shown in the local player's team colour.
            int team = sender.connected ? sender.team : players[local_player_id].team;
            colour = team_color_packed(team);
        }
        message_add(&game_hud.chat_lines, line, colour, network.now);
        break;
    }
    case 2:
        // With 255 as the sender the text is no chat line but the reason for a kick, kept in
        // network.kick_reason and not added to the chat.
        if (rec.player_id == 255) {
            text_copy(network.kick_reason, sizeof network.kick_reason, rec.text);
            break;
        }
        message_add(&game_hud.chat_lines, rec.text, COLOUR_RED, network.now);
        break;
    case 3:
        centre_message_set(rec.text, COLOUR_RED, 5.0f, network.now);
        break;
    case 4:
        centre_message_set(rec.text, COLOUR_WHITE, 5.0f, network.now);
        break;
    case 5:
        sound_play_local(SOUND_BEEP1);
        centre_message_set(rec.text, COLOUR_YELLOW, 5.0f, network.now);
        break;
    case 6:
        sound_play_local(SOUND_BEEP2);
        centre_message_set(rec.text, COLOUR_RED, 5.0f, network.now);
        break;
    default:
        // An unknown type is only logged, so a server that sends one does not disturb the screen.
        log_debug("chat message of unknown type %i dropped", rec.chat_type);
        break;
    }
}

// The packet id is the index. All 256 entries are cleared first, so an id without a line below
// ends up null whatever the table held before, and a caller has to test for null before calling
// through it. A new packet needs its own line here to be handled.
void handlers_install(PacketHandler table[256]) {
    for (int i = 0; i < 256; i++)
        table[i] = nullptr;
    table[PACKET_POSITION_DATA] = read_PacketPositionData;
    table[PACKET_ORIENTATION_DATA] = read_PacketOrientationData;
    table[PACKET_WORLD_UPDATE] = read_PacketWorldUpdate;
    table[PACKET_INPUT_DATA] = read_PacketInputData;
    table[PACKET_WEAPON_INPUT] = read_PacketWeaponInput;
    table[PACKET_SET_HP] = read_PacketSetHP;
    table[PACKET_GRENADE] = read_PacketGrenade;
    table[PACKET_SET_TOOL] = read_PacketSetTool;
    table[PACKET_SET_COLOR] = read_PacketSetColor;
    table[PACKET_EXISTING_PLAYER] = read_PacketExistingPlayer;
    table[PACKET_SHORT_PLAYER_DATA] = read_PacketShortPlayerData;
    table[PACKET_MOVE_OBJECT] = read_PacketMoveObject;
    table[PACKET_CREATE_PLAYER] = read_PacketCreatePlayer;
    table[PACKET_BLOCK_ACTION] = read_PacketBlockAction;
    table[PACKET_BLOCK_LINE] = read_PacketBlockLine;
    table[PACKET_STATE_DATA] = read_PacketStateData;
    table[PACKET_KILL_ACTION] = read_PacketKillAction;
    table[PACKET_CHAT_MESSAGE] = read_PacketChatMessage;
    table[PACKET_MAP_START] = read_PacketMapStart;
    table[PACKET_MAP_DATA] = read_PacketMapData;
    table[PACKET_PLAYER_LEFT] = read_PacketPlayerLeft;
    table[PACKET_TERRITORY_CAPTURE] = read_PacketTerritoryCapture;
    table[PACKET_PROGRESS_BAR] = read_PacketProgressBar;
    table[PACKET_INTEL_CAPTURE] = read_PacketIntelCapture;
    table[PACKET_INTEL_PICKUP] = read_PacketIntelPickup;
    table[PACKET_INTEL_DROP] = read_PacketIntelDrop;
    table[PACKET_RESTOCK] = read_PacketRestock;
    table[PACKET_FOG_COLOR] = read_PacketFogColor;
    table[PACKET_WEAPON_RELOAD] = read_PacketWeaponReload;
    table[PACKET_CHANGE_WEAPON] = read_PacketChangeWeapon;
    // The handlers of these last four are declared in ext_handlers.h; the first three of them send
    // a packet back.
    table[PACKET_HANDSHAKE_INIT] = read_PacketHandshakeInit;
    table[PACKET_VERSION_REQUEST] = read_PacketVersionRequest;
    table[PACKET_EXT_INFO] = read_PacketExtInfo;
    table[PACKET_PLAYER_PROPERTIES] = read_PacketPlayerProperties;
}
