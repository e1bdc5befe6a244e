// MIDI into the instrument, through RtMidi: an input port named "MORLIX" on
// the ALSA sequencer where there is one, or on JACK while a JACK server runs;
// without either, nothing, silently. Every channel is taken.
#pragma once

#include "InstrumentU.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RtMidiIn;

namespace midi {

// One message as RtMidi hands it (status byte first): note on and off (on
// at velocity 0 is off), sustain (controller 64, down from 64), all notes
// off (controller 123, or 120, all sound off) and pitch bend; nothing for anything else, malformed
// or unexpected.
std::optional<TNoteEvent> Decode(const unsigned char* bytes, std::size_t size);

}  // namespace midi

class TMidiInput {
public:
    // `received` runs on RtMidi's own thread for every message decoded.
    explicit TMidiInput(std::function<void(const TNoteEvent&)> received);
    ~TMidiInput();
    TMidiInput(const TMidiInput&) = delete;
    TMidiInput& operator=(const TMidiInput&) = delete;

    // Whether the port is open, and on which system ("ALSA", "JACK").
    bool Open() const;
    std::string System() const { return FSystem; }
    // Other programs' outputs, by name; Connect(i) reopens the port joined
    // to source i. False when that source is gone.
    std::vector<std::string> Sources() const;
    bool Connect(std::size_t source);
    // The name of the source joined to the port, or empty.
    std::string Connected() const { return FConnected; }

private:
    void OpenPort(std::optional<std::size_t> source);

    std::function<void(const TNoteEvent&)> FReceived;
    std::unique_ptr<RtMidiIn> FIn;
    int FApi = 0;
    std::string FSystem, FConnected;
};
