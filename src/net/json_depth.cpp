// json_depth.cpp — the nesting scan that fetched JSON passes before it is parsed.
#include "net/json_depth.h"

bool json_depth_within(const char* text, size_t size, int limit) {
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < size; i++) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                i++;  // the escaped character, a quote among them, is no delimiter
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            depth--;
        }
    }
    return true;
}
