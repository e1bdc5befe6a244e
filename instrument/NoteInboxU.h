// Notes from one thread to the instrument's audio thread. Notes, the pedal
// and all-notes-off keep their order in a queue; a pitch bend is only its
// channel's latest value, so no stream of bends can fill the queue. A full
// queue never loses a note-off silently: the audio thread hears of it and
// releases every note.
//
// One thread posts (the window for the computer keyboard, RtMidi's for
// MIDI), the audio thread takes; anyone may read the counts. Nothing here
// locks, allocates or calls the system. An inbox may exist before the
// instrument that reads it: MIDI's gathers the first notes while the
// instrument starts.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// A fixed-size queue from one thread to one other, without locks.
template <typename T, std::size_t N>
class TSpscQueue {
public:
    bool Push(const T& v)
    {
        const std::size_t w = FWrite.load(std::memory_order_relaxed);
        if (w - FRead.load(std::memory_order_acquire) == N) return false;
        FItems[w % N] = v;
        FWrite.store(w + 1, std::memory_order_release);
        return true;
    }
    bool Pop(T& v)
    {
        const std::size_t r = FRead.load(std::memory_order_relaxed);
        if (r == FWrite.load(std::memory_order_acquire)) return false;
        v = FItems[r % N];
        FRead.store(r + 1, std::memory_order_release);
        return true;
    }

private:
    std::array<T, N> FItems {};
    std::atomic<std::size_t> FWrite {0}, FRead {0};
};

struct TNoteEvent {
    enum TKind : std::uint8_t { NoteOn, NoteOff, Sustain, Bend, AllNotesOff };
    TKind kind = NoteOn;
    std::uint8_t channel = 0;  // 0 .. 15
    std::uint8_t note = 0;     // MIDI note number
    std::uint8_t velocity = 0; // 1 .. 127 (0 is a note off)
    std::int16_t value = 0;    // sustain: 0 up, else down; bend: -8192 .. 8191
};

class TNoteInbox {
public:
    // A sequencer's panic (16 × 128 note-offs and all-notes-off on every
    // channel) fits whole, with room to spare.
    static constexpr std::size_t kCapacity = 4096;

    // ---- the posting thread's ----

    // False when the queue was full: the event is lost, and every note will
    // be released instead.
    bool Post(const TNoteEvent& e)
    {
        const std::size_t ch = e.channel & 15u;
        if (e.kind == TNoteEvent::Bend) {
            FBend[ch].store(static_cast<std::int16_t>(std::clamp<int>(e.value, -8192, 8191)), std::memory_order_relaxed);
            return true;
        }
        if (!FQueue.Push(e)) {
            FOverflowed.store(true, std::memory_order_release);
            return false;
        }
        FPosted.fetch_add(1, std::memory_order_release);
        if (e.kind == TNoteEvent::NoteOn && e.velocity > 0) {
            FLastNote.store(e.note, std::memory_order_relaxed);
            FNotesOn.fetch_add(1, std::memory_order_release);
        }
        return true;
    }

    // ---- the audio thread's ----

    bool Pop(TNoteEvent& e) { return FQueue.Pop(e); }
    // Whether an event was lost since the last call.
    bool TakeOverflow() { return FOverflowed.exchange(false, std::memory_order_acq_rel); }
    std::int16_t Bend(std::size_t channel) const { return FBend[channel & 15u].load(std::memory_order_relaxed); }
    // `n` more events have done what they do (published after the voices).
    void Taken(std::uint64_t n) { FTaken.fetch_add(n, std::memory_order_release); }

    // ---- anyone's ----

    // Events posted and not yet taken by the audio thread.
    bool Waiting() const { return FTaken.load(std::memory_order_acquire) < FPosted.load(std::memory_order_acquire); }
    // Note-ons posted so far, and the last one's note.
    std::uint64_t NotesOn() const { return FNotesOn.load(std::memory_order_acquire); }
    int LastNote() const { return FLastNote.load(std::memory_order_relaxed); }

private:
    TSpscQueue<TNoteEvent, kCapacity> FQueue;
    std::array<std::atomic<std::int16_t>, 16> FBend {};
    std::atomic<bool> FOverflowed {false};
    std::atomic<std::uint64_t> FPosted {0}, FTaken {0}, FNotesOn {0};
    std::atomic<std::uint8_t> FLastNote {0};
};
