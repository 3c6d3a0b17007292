// The FLTK widget behind the log view (TMemo).
#ifndef QUELLOR_VCL_FLTK_LOG_VIEW_H
#define QUELLOR_VCL_FLTK_LOG_VIEW_H

#include <FL/Enumerations.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Editor.H>

#include <cstddef>
#include <map>
#include <string>

// LogView reaches into Fl_Text_Display's protected scroll bars and text area
// (mVScrollBar, mHScrollBar, text_area), laid out as FLTK 1.3 has them (checked with
// 1.3.8); 1.4 reworked that layout.
static_assert(FL_MAJOR_VERSION == 1 && FL_MINOR_VERSION == 3, "LogView is written against FLTK 1.3's Fl_Text_Display");

namespace vcl::fltk {

// An editor widget for its selection, caret keys and copying, which turns away every
// change while read-only. Each line is one buffer line; a line longer than
// kDrawnLineBytes shows only its first kDrawnLineBytes bytes and then "…", because
// drawing megabytes of one line ends the X connection (the request grows past the
// server's limit). Copying takes such a line whole.
class LogView final : public Fl_Text_Editor {
public:
    static constexpr std::size_t kDrawnLineBytes = 65536;

    LogView();
    ~LogView() override;

    int handle(int event) override;
    // Fl_Text_Display shows a scroll bar only while there is something to scroll; a
    // memo with both scroll bars always shows them.
    void resize(int X, int Y, int W, int H) override;

    // Appends one line, already in UTF-8 display form, and scrolls to show it.
    void appendLine(const std::string& utf8);
    void clear();
    // What the view shows: the buffer's text.
    std::string shownText() const;
    // The selected text, with every cut line whole.
    std::string selectedText() const;

    bool readOnly = true;
    bool alwaysHorizontal = false;
    bool alwaysVertical = false;

private:
    struct CutLine {
        std::string whole;
        std::size_t shownBytes;  // bytes of `whole` the buffer holds before the mark
    };
    // Puts the whole selected text on the clipboard (1) or the primary selection (0).
    void copySelection(int clipboard);

    Fl_Text_Buffer buffer_;
    int lines_ = 0;
    std::map<int, CutLine> cutLines_;  // by line index
};

}  // namespace vcl::fltk

#endif
