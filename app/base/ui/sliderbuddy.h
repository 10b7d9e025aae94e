#pragma once
// How a slider talks to the edit it sets (its "buddy"): the edit may take part through this
// interface; an edit without it is read and written as plain text. The pop-up slider asks the
// buddy for the starting value, tells it every new position while the thumb moves and tells it
// when tracking ended (the edit then commits once).
// Thread safety: GUI thread only.

#include <optional>

class ISliderBuddy {
public:
    virtual ~ISliderBuddy() = default;
    // The value the slider opens at; nothing: the slider reads the buddy's text as a decimal
    // integer (no digits: 0).
    virtual std::optional<int> OnSliderPosInit() = 0;
    // A new slider value while tracking; true when the buddy showed it itself, false to have the
    // slider write the value as decimal text.
    virtual bool OnSliderPosChanged(int value) = 0;
    // Tracking ended: the buddy has the focus and its text selected; it commits a changed text.
    virtual void OnSliderEndTracking() = 0;
};
