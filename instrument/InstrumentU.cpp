#include "InstrumentU.h"

#include <algorithm>
#include <chrono>

TInstrument::TInstrument(TNoteInbox* midi) : FMidi(midi ? midi : &FOwnMidi), FThread([this] { Builder(); }) {}

TInstrument::~TInstrument()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FQuit = true;
    }
    FWake.notify_all();
    FThread.join();
}

void TInstrument::SetPeriod(const std::int32_t* sound, std::int32_t volume)
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        std::copy(sound, sound + TBandLimitedSet::kPeriodValues, FPeriod.begin());
        FVolume = volume;
        ++FAsked;  // an older request not yet built is simply overtaken
    }
    FWake.notify_one();
}

void TInstrument::WaitForTables()
{
    std::unique_lock<std::mutex> lock(FLock);
    FBuilt.wait(lock, [this] { return FDone == FAsked; });
}

// Off the audio thread: the latest period into a slot no voice reads.
void TInstrument::Builder()
{
    std::array<std::int32_t, TBandLimitedSet::kPeriodValues> period {};
    for (;;) {
        std::uint64_t asked = 0;
        std::int32_t volume = 0;
        {
            std::unique_lock<std::mutex> lock(FLock);
            FWake.wait(lock, [this] { return FQuit || FAsked != FDone; });
            if (FQuit) return;
            period = FPeriod;
            volume = FVolume;
            asked = FAsked;
        }
        TTables* slot = nullptr;
        while (!slot) {
            // Sequentially consistent, as Acquire's count and check: see there.
            for (TTables& t : FTables)
                if (&t != FCurrent.load(std::memory_order_seq_cst) && t.users.load(std::memory_order_seq_cst) == 0)
                    slot = &t;
            if (slot) break;
            // A low note may still be in a period of an older waveform: 50 ms at
            // most while the audio runs, for ever once it stopped; the end does
            // not wait for it.
            std::unique_lock<std::mutex> lock(FLock);
            if (FWake.wait_for(lock, std::chrono::milliseconds(1), [this] { return FQuit; })) return;
        }
        slot->set.Build(period.data());
        slot->gain = static_cast<float>(volume) / 100.0f;
        FCurrent.store(slot, std::memory_order_seq_cst);
        {
            std::lock_guard<std::mutex> lock(FLock);
            FDone = asked;
        }
        FBuilt.notify_all();
    }
}

bool TInstrument::Post(TSource source, const TNoteEvent& event)
{
    return (source == Keyboard ? FKeyboard : *FMidi).Post(event);
}

// The current tables, counted as used before they are read: a slot the
// builder might be refilling is never the current one, and a count taken on
// a slot that stopped being current in between is given back.
//
// Each side stores and then loads what the other stores: here the count,
// then the current slot; in the builder the current slot, then the count.
// Acquire and release alone let both loads see the old values (the count
// still 0 to the builder, the slot still current to us), and the builder
// would refill tables a voice reads. Sequentially consistent, the four
// operations fall into one order, so at least one side sees the other's
// store: we give the count back, or the builder passes the slot over.
TInstrument::TTables* TInstrument::Acquire()
{
    for (;;) {
        TTables* t = FCurrent.load(std::memory_order_acquire);
        if (!t) return nullptr;
        t->users.fetch_add(1, std::memory_order_seq_cst);
        if (FCurrent.load(std::memory_order_seq_cst) == t) return t;
        t->users.fetch_sub(1, std::memory_order_acq_rel);
    }
}

void TInstrument::Unuse(TVoice& v)
{
    if (v.tables) v.tables->users.fetch_sub(1, std::memory_order_acq_rel);
    v.tables = nullptr;
}

void TInstrument::TakePeriod(TVoice& v)
{
    TTables* t = Acquire();
    if (!t) return;
    Unuse(v);
    v.tables = t;
    const double hz = Frequency(v.note + FBend[v.channel] * 2.0 / 8192.0);
    v.step = hz / TBandLimitedSet::kRate;
    const TBandLimitedSet::TTable table = t->set.TableFor(hz);
    v.table = table.samples;
    v.length = table.length;
    v.gain = v.velocity * t->gain;
}

void TInstrument::Start(TVoice& v, const TNoteEvent& e)
{
    if (v.state != TVoice::Off) {  // stolen: it fades first
        v.pending = e;
        v.pendingHeld = true;
        v.state = TVoice::Steal;
        return;
    }
    if (!FCurrent.load(std::memory_order_acquire)) return;  // no tables yet: no sound
    v.channel = e.channel;
    v.note = e.note;
    v.velocity = static_cast<float>(e.velocity) / 127.0f;
    v.held = true;
    v.phase = 0;
    v.level = 0;
    v.state = TVoice::Attack;
    v.started = ++FNotesStarted;
    TakePeriod(v);
}

void TInstrument::ReleaseVoice(TVoice& v)
{
    if (v.state == TVoice::Attack || v.state == TVoice::Hold) v.state = TVoice::Release;
}

void TInstrument::Apply(const TNoteEvent& e)
{
    const std::size_t ch = e.channel & 15;
    switch (e.kind) {
    case TNoteEvent::NoteOn:
        if (e.velocity > 0) {
            TVoice* free = nullptr;
            for (TVoice& v : FVoice)
                if (v.state == TVoice::Off) free = &v;
            if (!free) {  // the oldest voice makes room
                free = &FVoice[0];
                for (TVoice& v : FVoice)
                    if (v.state != TVoice::Steal && (free->state == TVoice::Steal || v.started < free->started)) free = &v;
            }
            Start(*free, e);
            break;
        }
        [[fallthrough]];
    case TNoteEvent::NoteOff:
        for (TVoice& v : FVoice) {
            // A note still waiting for a stolen voice's fade: not started at
            // all, or started as the pedal's.
            if (v.state == TVoice::Steal && (v.pending.channel & 15) == ch && v.pending.note == e.note) {
                if (FSustain[ch])
                    v.pendingHeld = false;
                else
                    v.state = TVoice::Release;
            } else if (v.held && v.channel == ch && v.note == e.note && v.state != TVoice::Steal) {
                v.held = false;
                if (!FSustain[ch]) ReleaseVoice(v);
            }
        }
        break;
    case TNoteEvent::Sustain:
        FSustain[ch] = e.value != 0;
        if (!FSustain[ch])
            for (TVoice& v : FVoice) {
                // A note still waiting for a stolen voice whose key went up
                // under the pedal: the pedal let go of it, so it never starts.
                if (v.state == TVoice::Steal && (v.pending.channel & 15) == ch && !v.pendingHeld)
                    v.state = TVoice::Release;
                else if (v.channel == ch && !v.held)
                    ReleaseVoice(v);
            }
        break;
    case TNoteEvent::Bend:  // never queued: each inbox keeps the latest per channel
        break;
    case TNoteEvent::AllNotesOff:
        for (TVoice& v : FVoice) {
            if (v.state == TVoice::Steal && (v.pending.channel & 15) == ch) v.state = TVoice::Release;
            if (v.channel == ch) {
                v.held = false;
                ReleaseVoice(v);
            }
        }
        break;
    }
}

// A note-off may have been lost to a full queue: no note may be left to
// hang on it, nor on a lost pedal-up.
void TInstrument::ReleaseEveryNote()
{
    FSustain.fill(false);
    for (TVoice& v : FVoice) {
        v.held = false;
        if (v.state == TVoice::Steal) v.state = TVoice::Release;  // its waiting note never starts
        ReleaseVoice(v);
    }
}

// In order, and never more than the queue holds: a thread that posts as
// fast as we take cannot keep the callback here.
std::uint64_t TInstrument::TakeEvents(TNoteInbox& inbox)
{
    std::uint64_t taken = 0;
    TNoteEvent e;
    while (taken < TNoteInbox::kCapacity && inbox.Pop(e)) {
        Apply(e);
        ++taken;
    }
    return taken;
}

// The audio thread. Four-point Lagrange interpolation between table samples
// j + 1 and j + 2 (a constant 1 / kLength of a period late), linear ramps.
void TInstrument::Render(float* out, int frames)
{
    // The bend a channel last changed to, from whichever inbox changed it.
    TNoteInbox* const inboxes[2] = {&FKeyboard, FMidi};
    for (std::size_t i = 0; i < 2; ++i)
        for (std::size_t ch = 0; ch < 16; ++ch) {
            const std::int16_t bend = inboxes[i]->Bend(ch);
            if (bend != FBendSeen[i][ch]) FBend[ch] = FBendSeen[i][ch] = bend;
        }
    // The flags before the events: whatever a lost event was, the notes
    // posted before it are sounding or taken now, and all are released.
    const bool lost = FKeyboard.TakeOverflow() | FMidi->TakeOverflow();
    const std::uint64_t keys = TakeEvents(FKeyboard), midi = TakeEvents(*FMidi);
    if (lost) ReleaseEveryNote();
    int sounding = 0;
    for (TVoice& v : FVoice) {
        for (int i = 0; i < frames && v.state != TVoice::Off; ++i) {
            const double x = v.phase * v.length;
            const int j = static_cast<int>(x);
            const float f = static_cast<float>(x - j);
            const float* t = v.table + j;
            // Lagrange weights for points -1, 0, 1, 2 around f in [0, 1).
            const float fm1 = f - 1, fm2 = f - 2, fp1 = f + 1;
            const float s = -f * fm1 * fm2 / 6 * t[0] + fp1 * fm1 * fm2 / 2 * t[1] - fp1 * f * fm2 / 2 * t[2] +
                            fp1 * f * fm1 / 6 * t[3];
            switch (v.state) {
            case TVoice::Attack:
                v.level = std::min(1.0f, v.level + 1.0f / kRampFrames);
                if (v.level >= 1.0f) v.state = TVoice::Hold;
                break;
            case TVoice::Release:
                v.level = std::max(0.0f, v.level - 1.0f / kRampFrames);
                break;
            case TVoice::Steal:
                v.level = std::max(0.0f, v.level - 1.0f / kStealFrames);
                break;
            default:
                break;
            }
            out[i] += s * v.gain * v.level;
            v.phase += v.step;
            if (v.phase >= 1.0) {
                v.phase -= 1.0;
                TakePeriod(v);
            }
            if (v.level <= 0.0f && (v.state == TVoice::Release || v.state == TVoice::Steal)) {
                const bool steal = v.state == TVoice::Steal;
                Unuse(v);
                v.state = TVoice::Off;
                v.held = false;
                if (steal) {
                    Start(v, v.pending);
                    v.held = v.pendingHeld;
                }
            }
        }
        if (v.state != TVoice::Off) ++sounding;
    }
    FSounding.store(sounding, std::memory_order_release);
    // After the count of voices: whoever sees the events taken sees what they did.
    if (keys) FKeyboard.Taken(keys);
    if (midi) FMidi->Taken(midi);
}
