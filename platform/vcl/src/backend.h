// The seam between vcl and a windowing toolkit.
//
// The toolkit-neutral part (form descriptions, binding by name, TStrings, anchors,
// scaling, the application, event dispatch) talks to the screen only through this
// header. A backend provides:
//
//   - the free functions below (connect to the display, screen resolution, system
//     colours, creating a top-level window, the message loop, the file chooser);
//   - a FormPeer: a top-level window whose client area holds the control peers, which
//     it creates; it reports client-area resizes so that the neutral part can apply
//     the anchors, and closes from its frame (never on Escape);
//   - ButtonPeer, EditPeer and MemoPeer for the main window's controls; CheckBoxPeer,
//     LabelPeer, ListViewPeer, ProgressBarPeer, StatusBarPeer and PaintBoxPeer (with
//     its CanvasPeer) for the others;
//   - waking the window's thread from another one (wakeMainThread);
//   - MessageBoxA (user32): the real one on Windows, its own drawing elsewhere.
//
// Every size and position handed to a peer is already scaled to the screen: pixels
// within the parent's client area. Colours are 0x00BBGGRR. Texts are the program's
// 8-bit byte strings; a memo shows each line through quellor::text::VisibleLine.
// Peers call back into the program only through the hooks they are given; the neutral
// part runs every hook through its one event dispatch (events.h), so a hook never
// throws into the toolkit.
//
// The read-only queries (actualBounds, caption, shownText, shownCell, focusOrder) and
// the simulate... calls let tests check any backend the same way.
#ifndef QUELLOR_VCL_BACKEND_H
#define QUELLOR_VCL_BACKEND_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vcl::backend {

struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

struct FontSpec {
    std::string name;       // family as the description names it ("Arial", "Courier New")
    int pixelHeight = 0;    // character height in pixels, already scaled (the -Height)
    std::uint32_t rgb = 0;  // 0x00BBGGRR
    std::uint8_t charset = 1;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

class ControlPeer {
public:
    ControlPeer() = default;
    ControlPeer(const ControlPeer&) = delete;
    ControlPeer& operator=(const ControlPeer&) = delete;
    virtual ~ControlPeer() = default;
    virtual void setBounds(const Bounds& bounds) = 0;
    // What the toolkit's widget reports now.
    virtual Bounds actualBounds() const = 0;
    virtual void setFont(const FontSpec& font) = 0;
    virtual void setColor(std::uint32_t rgb) = 0;
    // A disabled control takes neither clicks nor the keyboard focus and looks greyed.
    virtual void setEnabled(bool enabled) = 0;
    virtual bool enabled() const = 0;
    virtual void setFocus() = 0;
    virtual bool focused() const = 0;
};

class ButtonPeer : public ControlPeer {
public:
    virtual void setCaption(const std::string& caption) = 0;
    virtual std::string caption() const = 0;
    virtual void setOnClick(std::function<void()> onClick) = 0;
    // Acts as a user's click (keyboard or mouse) would, through the toolkit.
    virtual void simulateClick() = 0;
};

class EditPeer : public ControlPeer {
public:
    virtual std::string text() const = 0;
    virtual void setText(const std::string& text) = 0;
    virtual void setBorderless(bool borderless) = 0;
};

class MemoPeer : public ControlPeer {
public:
    // Appends one line (raw bytes) as one visual line and scrolls to show it.
    virtual void appendLine(const std::string& bytes) = 0;
    // Removes every line.
    virtual void clear() = 0;
    // Shows the first line (the view otherwise follows the last one added).
    virtual void scrollToTop() = 0;
    // The text the view shows, lines joined by "\n" (UTF-8 on X11).
    virtual std::string shownText() const = 0;
    virtual void setBorderless(bool borderless) = 0;
    virtual void setReadOnly(bool readOnly) = 0;
    virtual void setScrollBars(bool horizontal, bool vertical) = 0;
    virtual void setWordWrap(bool wrap) = 0;
};

class CheckBoxPeer : public ControlPeer {
public:
    virtual void setCaption(const std::string& caption) = 0;
    virtual std::string caption() const = 0;
    virtual void setChecked(bool checked) = 0;
    virtual bool checked() const = 0;
    // Called after the user changed the mark.
    virtual void setOnClick(std::function<void()> onClick) = 0;
    // Toggles the mark as a user's click would, through the toolkit.
    virtual void simulateClick() = 0;
};

// One line of text that the user cannot change.
class LabelPeer : public ControlPeer {
public:
    // Raw bytes, shown through the visible-line conversion.
    virtual void setCaption(const std::string& caption) = 0;
    // What the label shows (UTF-8 on X11).
    virtual std::string shownText() const = 0;
};

struct ListColumnSpec {
    std::string caption;
    int width = 0;  // pixels, already scaled
    bool rightAligned = false;
};

// A list of rows with column headers, whose cells it asks for as it draws them, so
// that a long list costs only what is on the screen.
class ListViewPeer : public ControlPeer {
public:
    virtual void setColumns(const std::vector<ListColumnSpec>& columns) = 0;
    // The text of a cell: raw bytes, shown through the visible-line conversion.
    virtual void setCellSource(std::function<std::string(int row, int column)> source) = 0;
    virtual void setRowCount(int rows) = 0;
    virtual int rowCount() const = 0;
    // A row's cells changed: draw it again.
    virtual void refreshRow(int row) = 0;
    virtual void setMultiSelect(bool multiSelect) = 0;
    // The selected rows, in ascending order.
    virtual std::vector<int> selection() const = 0;
    // Selects the rows given (and no other), the first of them focused and shown.
    virtual void setSelection(const std::vector<int>& rows) = 0;
    // Called when the user changed the selection.
    virtual void setOnSelectionChange(std::function<void()> onChange) = 0;
    // What the toolkit shows in a cell and a header (UTF-8 on X11).
    virtual std::string shownCell(int row, int column) const = 0;
    virtual std::vector<std::string> shownColumns() const = 0;
    // The tooltip the list shows with the pointer at rest on the middle of a cell: the
    // cell's whole text where its column cuts it, else empty.
    virtual std::string tipOver(int row, int column) = 0;
};

class ProgressBarPeer : public ControlPeer {
public:
    virtual void setRange(int minimum, int maximum) = 0;
    virtual void setPosition(int position) = 0;
    virtual int position() const = 0;
};

// The line at the bottom of a window that says what is going on.
class StatusBarPeer : public ControlPeer {
public:
    // Raw bytes, shown through the visible-line conversion.
    virtual void setText(const std::string& text) = 0;
    virtual std::string shownText() const = 0;
};

// What a painted control draws with, in pixels of the control, from its top left.
class CanvasPeer {
public:
    virtual ~CanvasPeer() = default;
    virtual void fillRect(const Bounds& rect, std::uint32_t rgb) = 0;
    // A one-pixel outline inside rect.
    virtual void frameRect(const Bounds& rect, std::uint32_t rgb) = 0;
    virtual void line(int x0, int y0, int x1, int y1, std::uint32_t rgb) = 0;
    virtual void setFont(const FontSpec& font) = 0;
    // Width and height of a line of text in the current font.
    virtual std::pair<int, int> textExtent(const std::string& text) = 0;
    // Text with its top left at (x, y), in the current font, raw bytes shown through
    // the visible-line conversion.
    virtual void textOut(int x, int y, const std::string& text, std::uint32_t rgb) = 0;
};

// A control whose face the program paints.
class PaintBoxPeer : public ControlPeer {
public:
    // Called whenever the control must be drawn, with a canvas of its size.
    virtual void setOnPaint(std::function<void(CanvasPeer& canvas, int width, int height)> onPaint) = 0;
    virtual void invalidate() = 0;
};

// Where a top-level window goes: its outer position, its client size, and the frame
// its description's outer size was designed with, both scaled to the screen. A backend
// whose windows get a frame from the system sizes the window to client plus designed
// frame, and lets the anchors fit the controls to the client area the system leaves.
struct Placement {
    int left = 0;
    int top = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    int designedFrameWidth = 0;
    int designedFrameHeight = 0;
};

class FormPeer {
public:
    FormPeer() = default;
    FormPeer(const FormPeer&) = delete;
    FormPeer& operator=(const FormPeer&) = delete;
    virtual ~FormPeer() = default;
    virtual std::unique_ptr<ButtonPeer> createButton(bool bitBtn) = 0;
    virtual std::unique_ptr<EditPeer> createEdit() = 0;
    virtual std::unique_ptr<MemoPeer> createMemo() = 0;
    virtual std::unique_ptr<CheckBoxPeer> createCheckBox() = 0;
    virtual std::unique_ptr<LabelPeer> createLabel() = 0;
    virtual std::unique_ptr<ListViewPeer> createListView() = 0;
    virtual std::unique_ptr<ProgressBarPeer> createProgressBar() = 0;
    virtual std::unique_ptr<StatusBarPeer> createStatusBar() = 0;
    virtual std::unique_ptr<PaintBoxPeer> createPaintBox() = 0;

    virtual void setCaption(const std::string& caption) = 0;
    virtual std::string caption() const = 0;
    virtual void setColor(std::uint32_t rgb) = 0;
    virtual void setPlacement(const Placement& placement) = 0;
    virtual std::pair<int, int> clientSize() const = 0;
    // Called with the new client size whenever it changes.
    virtual void setOnResize(std::function<void(int clientWidth, int clientHeight)> onResize) = 0;
    // Keyboard focus order: the given peers first to last.
    virtual void setTabOrder(const std::vector<ControlPeer*>& order) = 0;
    // The peers in the order the keyboard focus walks them, as the toolkit holds it now.
    virtual std::vector<const ControlPeer*> focusOrder() const = 0;
    // The application's icon, if the program carries one (`MAINICON`).
    virtual void setIcon(const std::vector<std::uint8_t>& icoFile) = 0;
    // Enter and Escape pressed in the window (not taken by the control with the focus):
    // each hook returns true when it acted. Without hooks both keys do nothing.
    virtual void setOnDialogKeys(std::function<bool()> onEnter, std::function<bool()> onEscape) = 0;
    // Files and folders dropped onto the window, as paths, with the point of the client
    // area they were dropped at (in pixels); a window with no hook takes no drops.
    virtual void setOnDropFiles(
        std::function<void(const std::vector<std::string>& paths, int x, int y)> onDrop) = 0;
    // Acts as a drop of those paths at that point of the window would, through the toolkit.
    virtual void simulateDropFilesAt(const std::vector<std::string>& paths, int x, int y) = 0;
    // The same at the window's corner, where no control stands.
    void simulateDropFiles(const std::vector<std::string>& paths) { simulateDropFilesAt(paths, 0, 0); }
    // Called when the user closes the window from its frame, before it goes.
    virtual void setOnClose(std::function<void()> onClose) = 0;

    virtual void show() = 0;
    virtual void close() = 0;
    virtual bool visible() const = 0;
    // The handle MessageBoxA takes as its owner.
    virtual void* handle() const = 0;
};

// Opens the connection to the display. On failure returns false and says why in one line.
bool connect(std::string& problem);
bool connected();

// The program's default title: its executable's file name without extension.
std::string applicationTitle();

// The logical resolution the desktop asks programs to draw at (96 when it says nothing).
int screenPixelsPerInch();

// A system colour (the index of clBtnFace and friends) as 0x00BBGGRR.
std::uint32_t systemColor(int index);

std::unique_ptr<FormPeer> createForm();

// Runs the message loop until `mainForm` is closed.
void runMessageLoop(FormPeer& mainForm);
// Handles pending events and returns.
void processMessages();

// From any thread: makes the window's thread call `run` soon, from its message loop
// (a modal one included). Calls made before `run` has run may be merged into one.
void wakeMainThread(void (*run)());

struct OpenDialogRequest {
    void* owner = nullptr;  // the handle of the window the chooser belongs to
    std::string title;
    std::string initialDir;
    std::string fileName;
    std::string defaultExt;
    std::vector<std::pair<std::string, std::string>> filters;  // (description, pattern)
    int filterIndex = 1;                                       // 1-based
    bool fileMustExist = true;
};
struct OpenDialogAnswer {
    enum class Outcome { Confirmed, Cancelled, Failed };
    Outcome outcome = Outcome::Cancelled;
    std::string fileName;  // the chosen file's full path when confirmed
    std::string problem;   // why, when the chooser failed
};
OpenDialogAnswer runOpenDialog(const OpenDialogRequest& request);

struct FolderDialogRequest {
    void* owner = nullptr;
    std::string title;
    std::string initialDir;
};
// The platform's folder chooser; fileName is the chosen folder's full path.
OpenDialogAnswer runFolderDialog(const FolderDialogRequest& request);

}  // namespace vcl::backend

#endif
