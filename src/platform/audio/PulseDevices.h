#pragma once

#include <string>
#include <vector>

// The sound server's output devices (sinks), kept up to date by the server's change events on
// a connection of its own, so asking costs no round trip to the server.
struct PulseSink {
    std::string name;        // what the server calls it
    std::string description; // what a person reads
    bool isDefault = false;
};

// Fills sinks in the server's order. False when no server answers (then asked again at most
// once a second, once in ten seconds for a frozen one, so a server that comes back is found).
// Thread: any.
bool ReadPulseSinks(std::vector<PulseSink>& sinks);

// Whether the last try to reach the server found one that took the connection but never
// answered (a frozen server): other clients of it would hang as well. Thread: any.
bool PulseServerHung();
