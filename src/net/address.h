// address.h — the server address form "vxp://host:port" turned into a host text and a port.
#pragma once

#include <cstddef>

constexpr int DEFAULT_SERVER_PORT = 32887;

struct ServerAddress {
    char host[64];
    int port;
};

// False when "vxp://" is nowhere in the text. A host without a dot is a decimal number
// holding the IPv4 address in network byte order, turned into its dotted form.
bool address_parse(const char* text, ServerAddress* out);
