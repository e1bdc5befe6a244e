/*
 * Decodes raw MIDI messages into note events and opens one RtMidi input, on ALSA or JACK, whose
 * callback hands each decoded event to the function given at construction. The constructor picks
 * the system once and opens a virtual port. Connect reopens the port joined to a chosen source,
 * falling back to the virtual port. FIn is kept only when an open raised no error, so Open
 * reflects the last attempt.
 */
#include "MidiInputU.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <unistd.h>

namespace midi {

std::optional<TNoteEvent> Decode(const unsigned char* bytes, std::size_t size)
{
    // Needs a status byte with its top bit set and two data bytes with theirs clear, so two-byte
    // messages are turned away here.
    if (!bytes || size < 3 || !(bytes[0] & 0x80) || (bytes[1] & 0x80) || (bytes[2] & 0x80)) return std::nullopt;
    TNoteEvent e;
    e.channel = bytes[0] & 0x0F;
    switch (bytes[0] & 0xF0) {
    case 0x80:
        e.kind = TNoteEvent::NoteOff;
        e.note = bytes[1];
        return e;
    case 0x90:
        // A note-off made this way keeps velocity 0.
        e.kind = bytes[2] ? TNoteEvent::NoteOn : TNoteEvent::NoteOff;
        e.note = bytes[1];
        e.velocity = bytes[2];
        return e;
    case 0xB0:
        if (bytes[1] == 64) {
            e.kind = TNoteEvent::Sustain;
            // The pedal is a switch: 64 .. 127 is down (1) and 0 .. 63 is up (0).
            e.value = bytes[2] >= 64 ? 1 : 0;
            return e;
        }
        if (bytes[1] == 123 || bytes[1] == 120) {  // all notes off; all sound off, as panics send it too
            e.kind = TNoteEvent::AllNotesOff;
            return e;
        }
        return std::nullopt;
    case 0xE0:
        e.kind = TNoteEvent::Bend;
        // The low seven bits come first, then the high seven, centred on 8192. For example, 0x00
        // 0x40 gives 8192 - 8192 = 0.
        e.value = static_cast<std::int16_t>((bytes[1] | bytes[2] << 7) - 8192);
        return e;
    default:
        return std::nullopt;
    }
}

}  // namespace midi

namespace {

// Whether a JACK server runs, asked without starting one and without
// libjack's messages on standard error.
bool JackServerRuns()
{
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    jack_status_t status {};
    // JackNoStartServer makes the open fail rather than launch a server, so a failure here means
    // none runs.
    jack_client_t* probe = jack_client_open("MORLIX-probe", JackNoStartServer, &status);
    if (!probe) return false;
    jack_client_close(probe);
    return true;
}

}  // namespace

TMidiInput::TMidiInput(std::function<void(const TNoteEvent&)> received) : FReceived(std::move(received))
{
    // ALSA wins whenever the sequencer device is readable and writable; JACK is only the fallback.
    if (::access("/dev/snd/seq", R_OK | W_OK) == 0) {
        FApi = RtMidi::LINUX_ALSA;
        FSystem = "ALSA";
    } else if (JackServerRuns()) {
        FApi = RtMidi::UNIX_JACK;
        FSystem = "JACK";
    } else {
        // FIn stays null and FSystem empty, so Open is false and Connect refuses every source.
        return;  // no MIDI system: the program goes on without
    }
    OpenPort(std::nullopt);
}

TMidiInput::~TMidiInput() = default;

bool TMidiInput::Open() const { return FIn != nullptr; }

void TMidiInput::OpenPort(std::optional<std::size_t> source)
{
    // The old port closes first, so a failed reopen leaves no port and Open false.
    FIn.reset();
    FConnected.clear();
    try {
        auto in = std::make_unique<RtMidiIn>(static_cast<RtMidi::Api>(FApi), "MORLIX");
        // Errors come here rather than to standard error; warnings are not failures.
        bool failed = false;
        // Errors set the local `failed`; this handler is replaced below, before `failed` leaves
        // scope.
        in->setErrorCallback(
            [](RtMidiError::Type type, const std::string&, void* failed) {
                if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING) *static_cast<bool*>(failed) = true;
            },
            &failed);
        in->ignoreTypes(true, true, true);  // no sysex, timing or active sensing
        // Passing `this` lets the callback reach FReceived.
        in->setCallback(
            [](double, std::vector<unsigned char>* message, void* self) {
                if (!message) return;
                if (const auto e = midi::Decode(message->data(), message->size()))
                    static_cast<TMidiInput*>(self)->FReceived(*e);
            },
            this);
        if (source) {
            // The name is taken before opening so that Connected can report it; it is cleared
            // again if the open fails.
            FConnected = in->getPortName(static_cast<unsigned>(*source));
            in->openPort(static_cast<unsigned>(*source), "MORLIX");
        } else {
            in->openVirtualPort("MORLIX");
        }
        in->setErrorCallback([](RtMidiError::Type, const std::string&, void*) {}, nullptr);
        if (!failed) FIn = std::move(in);
        else FConnected.clear();
    } catch (const RtMidiError&) {
        FConnected.clear();
    }
}

std::vector<std::string> TMidiInput::Sources() const
{
    std::vector<std::string> names;
    if (!FIn) return names;
    try {
        // A listing error keeps the names gathered so far.
        for (unsigned i = 0; i < FIn->getPortCount(); ++i) names.push_back(FIn->getPortName(i));
    } catch (const RtMidiError&) {
    }
    return names;
}

bool TMidiInput::Connect(std::size_t source)
{
    // Sources lists the ports anew, so an index past the current count is refused.
    if (FSystem.empty() || source >= Sources().size()) return false;
    OpenPort(source);
    // Open is false here only when the reopen failed.
    if (!Open()) OpenPort(std::nullopt);  // at least our own port again
    return !FConnected.empty() && Open();
}
