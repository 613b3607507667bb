#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

// A curve of floats held shared and never changed: a copy copies a pointer, never the values. Made
// with of(), it points into the record that owns the curve and shares that record's ownership, so a
// view that draws a take's impulse response or magnitude reads the take's own memory rather than a
// copy of it: at 19 channels of 4 s sweeps a copy is some 20 MB of fresh pages on the thread that
// makes it, and as much freed there later. Whoever holds one keeps the whole record alive; release
// it where freeing a record costs nothing (a worker), not on the message thread.
//
//   lane.ir = SharedCurve::of (take, take->ir);   // take: std::shared_ptr<const Session::Measurement>
//
// It reads as a const std::vector<float> (an empty one when it holds none). Any thread may read it.
class SharedCurve
{
public:
    SharedCurve() = default;

    // A curve of its own, holding these values (a curve made on the spot, a test's).
    SharedCurve (std::vector<float> values)
        : curve (std::make_shared<const std::vector<float>> (std::move (values))) {}
    SharedCurve (std::initializer_list<float> values) : SharedCurve (std::vector<float> (values)) {}

    // The curve member of a shared record, which it keeps alive: no value is copied.
    template <typename Owner>
    static SharedCurve of (std::shared_ptr<Owner> owner, const std::vector<float>& member)
    {
        SharedCurve shared;

        if (owner != nullptr)
            shared.curve = std::shared_ptr<const std::vector<float>> (std::move (owner), &member);

        return shared;
    }

    // Whether it holds a curve (an empty one too), and with it, maybe, a record.
    explicit operator bool() const noexcept { return curve != nullptr; }

    const std::vector<float>& values() const noexcept { return curve != nullptr ? *curve : none(); }
    operator const std::vector<float>&() const noexcept { return values(); }

    std::size_t size() const noexcept { return values().size(); }
    bool empty() const noexcept { return values().empty(); }
    float operator[] (std::size_t i) const noexcept { return values()[i]; }
    const float* data() const noexcept { return values().data(); }
    std::vector<float>::const_iterator begin() const noexcept { return values().begin(); }
    std::vector<float>::const_iterator end() const noexcept { return values().end(); }

    friend bool operator== (const SharedCurve& a, const std::vector<float>& b) { return a.values() == b; }
    friend bool operator== (const std::vector<float>& a, const SharedCurve& b) { return a == b.values(); }

private:
    std::shared_ptr<const std::vector<float>> curve;

    static const std::vector<float>& none() noexcept
    {
        static const std::vector<float> empty;
        return empty;
    }
};
