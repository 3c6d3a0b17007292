// The list on the common controls' list view, in report view with owner data: the
// control asks for each cell it shows (LVN_GETDISPINFO), so a long list costs only
// what is on the screen.
#include "platform/vcl/win32/win32_internal.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/text/visible_line.h"

namespace vcl::win32 {
namespace {

class Win32ListView final : public Win32Peer<backend::ListViewPeer> {
public:
    explicit Win32ListView(FormWindow& form) : Win32Peer(form, form.nextControlId()) { make(); }

    void setColumns(const std::vector<backend::ListColumnSpec>& columns) override {
        while (SendMessageA(hwnd_, LVM_DELETECOLUMN, 0, 0) != FALSE) {
        }
        columns_ = columns;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            LVCOLUMNA column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
            // The first column of a list view is always left-aligned.
            column.fmt = columns[i].rightAligned && i > 0 ? LVCFMT_RIGHT : LVCFMT_LEFT;
            column.cx = columns[i].width;
            std::string caption = columns[i].caption;
            column.pszText = caption.data();
            column.iSubItem = static_cast<int>(i);
            SendMessageA(hwnd_, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
        }
    }
    void setCellSource(std::function<std::string(int, int)> source) override { source_ = std::move(source); }
    void setRowCount(int rows) override {
        // Keeps the scroll position and selection where the rows stay.
        SendMessageA(hwnd_, LVM_SETITEMCOUNT, static_cast<WPARAM>(std::max(rows, 0)),
                     LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
        InvalidateRect(hwnd_, nullptr, FALSE);
    }
    int rowCount() const override { return static_cast<int>(SendMessageA(hwnd_, LVM_GETITEMCOUNT, 0, 0)); }
    void refreshRow(int row) override { SendMessageA(hwnd_, LVM_REDRAWITEMS, row, row); }
    void setMultiSelect(bool multiSelect) override {
        if (multiSelect_ == multiSelect) return;
        multiSelect_ = multiSelect;
        const LONG_PTR style = GetWindowLongPtrA(hwnd_, GWL_STYLE);
        SetWindowLongPtrA(hwnd_, GWL_STYLE, multiSelect ? (style & ~LVS_SINGLESEL) : (style | LVS_SINGLESEL));
    }
    std::vector<int> selection() const override {
        std::vector<int> rows;
        for (int i = -1; (i = static_cast<int>(SendMessageA(hwnd_, LVM_GETNEXTITEM, i, LVNI_SELECTED))) != -1;) {
            rows.push_back(i);
        }
        return rows;
    }
    void setSelection(const std::vector<int>& rows) override {
        quiet_ = true;
        LVITEMA item{};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = 0;
        SendMessageA(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            item.state = LVIS_SELECTED | (i == 0 ? LVIS_FOCUSED : 0);
            item.stateMask = item.state;
            SendMessageA(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(rows[i]), reinterpret_cast<LPARAM>(&item));
        }
        if (!rows.empty()) SendMessageA(hwnd_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(rows.front()), FALSE);
        quiet_ = false;
        last_ = selection();
    }
    void setOnSelectionChange(std::function<void()> onChange) override { onChange_ = std::move(onChange); }
    std::string shownCell(int row, int column) const override {
        std::vector<char> text(4096, '\0');
        LVITEMA item{};
        item.iSubItem = column;
        item.pszText = text.data();
        item.cchTextMax = static_cast<int>(text.size());
        const auto length = SendMessageA(hwnd_, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        return std::string(text.data(), static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
    }
    std::vector<std::string> shownColumns() const override {
        std::vector<std::string> out;
        for (int i = 0;; ++i) {
            char text[256] = {};
            LVCOLUMNA column{};
            column.mask = LVCF_TEXT;
            column.pszText = text;
            column.cchTextMax = sizeof text;
            if (SendMessageA(hwnd_, LVM_GETCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column)) == FALSE) break;
            out.emplace_back(text);
        }
        return out;
    }
    std::string tipOver(int row, int column) override {
        RECT cell{};
        cell.top = column;
        cell.left = LVIR_LABEL;
        if (SendMessageA(hwnd_, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell)) == FALSE) {
            return {};
        }
        return tipAt(POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2});
    }

    LRESULT notify(const NMHDR& header) override {
        switch (header.code) {
            case LVN_GETDISPINFOA: {
                auto& info = const_cast<NMLVDISPINFOA&>(reinterpret_cast<const NMLVDISPINFOA&>(header));
                if ((info.item.mask & LVIF_TEXT) != 0 && info.item.pszText != nullptr && info.item.cchTextMax > 0) {
                    shown_ = source_ ? quellor::text::VisibleLine(source_(info.item.iItem, info.item.iSubItem)) : "";
                    const std::size_t room = static_cast<std::size_t>(info.item.cchTextMax) - 1;
                    const std::size_t n = std::min(shown_.size(), room);
                    std::copy_n(shown_.data(), n, info.item.pszText);
                    info.item.pszText[n] = '\0';
                }
                return 0;
            }
            // The list's own tooltip asks for its text over the row under the pointer;
            // the answer is the cell under it, and only where its column cuts it (an
            // empty text shows no tooltip).
            case LVN_GETINFOTIPA: {
                auto& info = const_cast<NMLVGETINFOTIPA&>(reinterpret_cast<const NMLVGETINFOTIPA&>(header));
                if (info.pszText == nullptr || info.cchTextMax <= 0) return 0;
                const std::string tip = tipAtPointer();
                const std::size_t n = std::min(tip.size(), static_cast<std::size_t>(info.cchTextMax) - 1);
                std::copy_n(tip.data(), n, info.pszText);
                info.pszText[n] = '\0';
                return 0;
            }
            case LVN_GETINFOTIPW: {
                auto& info = const_cast<NMLVGETINFOTIPW&>(reinterpret_cast<const NMLVGETINFOTIPW&>(header));
                if (info.pszText == nullptr || info.cchTextMax <= 0) return 0;
                const std::string tip = tipAtPointer();
                int n = tip.empty() ? 0
                                    : MultiByteToWideChar(CP_ACP, 0, tip.data(), static_cast<int>(tip.size()), info.pszText,
                                                          info.cchTextMax - 1);
                info.pszText[std::max(n, 0)] = L'\0';
                return 0;
            }
            case LVN_ITEMCHANGED:
            case LVN_ODSTATECHANGED:
                selectionMayHaveChanged();
                return 0;
            default:
                return 0;
        }
    }

private:
    void make() {
        DWORD style = WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS;
        if (!multiSelect_) style |= LVS_SINGLESEL;
        create(WC_LISTVIEWA, style, WS_EX_CLIENTEDGE);
        // LVS_EX_INFOTIP: the list asks us for a tooltip's text, so that any column's
        // cut cell can show whole (the list's own label tips cover the first column only).
        const DWORD extended = LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP;
        SendMessageA(hwnd_, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
    }
    std::string tipAtPointer() const {
        POINT at{};
        if (GetCursorPos(&at) == FALSE || ScreenToClient(hwnd_, &at) == FALSE) return {};
        return tipAt(at);
    }
    // The whole text of the cell at a point of the list, where its column cuts it; empty
    // over a cell that fits or over no cell.
    std::string tipAt(POINT at) const {
        LVHITTESTINFO hit{};
        hit.pt = at;
        if (!source_ || SendMessageA(hwnd_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)) < 0 || hit.iItem < 0 ||
            hit.iSubItem < 0) {
            return {};
        }
        // Past the last column the hit still names a row: only a point inside the cell
        // counts.
        RECT cell{};
        cell.top = hit.iSubItem;
        cell.left = LVIR_LABEL;
        if (SendMessageA(hwnd_, LVM_GETSUBITEMRECT, static_cast<WPARAM>(hit.iItem), reinterpret_cast<LPARAM>(&cell)) == FALSE ||
            PtInRect(&cell, at) == FALSE) {
            return {};
        }
        const std::string text = quellor::text::VisibleLine(source_(hit.iItem, hit.iSubItem));
        const auto width = SendMessageA(hwnd_, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(text.c_str()));
        const auto room = SendMessageA(hwnd_, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(hit.iSubItem), 0);
        // The list leaves some pixels of air on either side of a cell's text.
        constexpr LRESULT kMargins = 12;
        return width + kMargins > room ? text : std::string();
    }
    void selectionMayHaveChanged() {
        if (quiet_) return;
        std::vector<int> now = selection();
        if (now == last_) return;
        last_ = std::move(now);
        CallHook(onChange_);
    }

    std::vector<backend::ListColumnSpec> columns_;
    std::function<std::string(int, int)> source_;
    std::function<void()> onChange_;
    std::string shown_;
    std::vector<int> last_;
    bool multiSelect_ = false;
    bool quiet_ = false;
};

}  // namespace

std::unique_ptr<backend::ListViewPeer> FormWindow::createListView() { return std::make_unique<Win32ListView>(*this); }

}  // namespace vcl::win32
