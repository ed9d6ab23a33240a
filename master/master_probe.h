// master_probe.h — whether a game server answers: "HELLO" sent to its game port from the
// master's side, the answer "HI" awaited.
#pragma once

#include <cstdint>

// Sends "HELLO" to host:port (IPv4, network byte order) from a socket of its own, once more
// halfway through, and waits at most timeout seconds for "HI" (alone, or followed by a NUL and
// more). False on silence, a refused port or any other answer; only that address is heard.
bool master_probe_hello(uint32_t host, int port, double timeout);
