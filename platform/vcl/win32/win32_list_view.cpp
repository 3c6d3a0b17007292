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
        SendMessageA(hwnd_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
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
