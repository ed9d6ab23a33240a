// intent.cpp — the local player's per-frame intent record and its action queue.
#include "game/intent.h"

#include "core/log.h"

Intent intent;

void intent_queue(const IntentAction& action) {
    if (intent.action_count >= INTENT_ACTIONS_MAX) {
        log_warn("intent: action queue full, action %d dropped", int(action.kind));
        return;
    }
    intent.actions[intent.action_count++] = action;
}

void intent_clear_actions() {
    intent.action_count = 0;
}
