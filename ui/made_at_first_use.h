#pragma once

#include <functional>
#include <utility>

// A child widget its owner makes at the first use instead of in its own constructor, read as a plain
// pointer. The main window's file and colour dialogs are costly to make (the file dialog looks up every
// icon of the theme as it is made; bench/NOTES.md), and a session opens few of them or none.
template <class Widget>
class MadeAtFirstUse {
  public:
    explicit MadeAtFirstUse(std::function<Widget*()> make) : make_(std::move(make)) {}
    MadeAtFirstUse(const MadeAtFirstUse&) = delete;
    MadeAtFirstUse& operator=(const MadeAtFirstUse&) = delete;

    Widget* get() {
        if (made_ == nullptr) made_ = make_();
        return made_;
    }
    Widget* operator->() { return get(); }
    operator Widget*() { return get(); }  // NOLINT(google-explicit-constructor): read as the pointer it was
    // Whether it has been made, without making it.
    bool made() const { return made_ != nullptr; }

  private:
    std::function<Widget*()> make_;
    Widget* made_ = nullptr;  // owned by its Qt parent
};
