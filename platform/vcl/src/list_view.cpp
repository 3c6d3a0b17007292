#include <vcl.h>

#include <algorithm>

#include "platform/vcl/src/backend.h"
#include "platform/vcl/src/events.h"
#include "platform/vcl/src/form_loader.h"
#include "platform/vcl/src/internal_access.h"
#include "platform/vcl/src/layout.h"

namespace vcl {

TListView::TListView(TComponent* AOwner) : TControl(AOwner) {
    SetColor(clWindow);
}

bool TListView::ReadProperty(PropertyReader& p) {
    const String& name = p.Name();
    if (name == "Columns") {
        columns_.clear();
        for (std::size_t i = 0; i < p.ItemCount(); ++i) {
            TListColumn column;
            p.ReadItem(i, [&column](PropertyReader& item) {
                if (item.Name() == "Caption") column.Caption = item.Text();
                else if (item.Name() == "Width") column.Width = std::max(0, item.Integer());
                else if (item.Name() == "Alignment")
                    column.Alignment = item.Enumeration<TAlignment>(
                        {{"taLeftJustify", taLeftJustify}, {"taRightJustify", taRightJustify}, {"taCenter", taCenter}});
                else return false;
                return true;
            });
            columns_.push_back(column);
        }
    } else if (name == "MultiSelect") multiSelect_ = p.Boolean();
    else if (name == "ViewStyle") p.Enumeration<int>({{"vsReport", 0}});  // the one view we draw
    else if (name == "RowSelect" || name == "ReadOnly") {
        // Whole rows are selected and the captions are never edited in place: both
        // must say so.
        if (!p.Boolean()) p.Fail("Invalid property value (only True is supported)");
    } else if (name == "OnSelectItem") OnSelectItem = p.Handler();
    else return TControl::ReadProperty(p);
    return true;
}

backend::ListViewPeer* TListView::listPeer() const {
    return static_cast<backend::ListViewPeer*>(InternalAccess::Peer(*this));
}

std::unique_ptr<backend::ControlPeer> TListView::CreatePeer(backend::FormPeer& parent) {
    return parent.createListView();
}

void TListView::SetMultiSelect(bool multiSelect) {
    multiSelect_ = multiSelect;
    if (listPeer() != nullptr) listPeer()->setMultiSelect(multiSelect);
}

int TListView::AddItem(std::vector<String> cells) {
    items_.push_back(std::move(cells));
    if (listPeer() != nullptr) listPeer()->setRowCount(ItemCount());
    return ItemCount() - 1;
}

void TListView::SetItem(int index, std::vector<String> cells) {
    items_.at(static_cast<std::size_t>(index)) = std::move(cells);
    if (listPeer() != nullptr) listPeer()->refreshRow(index);
}

void TListView::Clear() {
    items_.clear();
    selected_.clear();
    if (listPeer() != nullptr) listPeer()->setRowCount(0);
}

std::vector<int> TListView::Selected() const {
    return listPeer() != nullptr ? listPeer()->selection() : selected_;
}

void TListView::SetSelected(const std::vector<int>& rows) {
    selected_ = rows;
    if (listPeer() != nullptr) listPeer()->setSelection(rows);
}

void TListView::ApplyOwnPropertiesToPeer() {
    backend::ListViewPeer* peer = listPeer();
    const auto scale = Parent()->Scale();
    std::vector<backend::ListColumnSpec> shown;
    for (const TListColumn& c : columns_) {
        shown.push_back({c.Caption, MulDiv(c.Width, scale.first, scale.second), c.Alignment == taRightJustify});
    }
    peer->setColumns(shown);
    peer->setMultiSelect(multiSelect_);
    peer->setCellSource([this](int row, int column) -> std::string {
        if (row < 0 || row >= ItemCount() || column < 0) return {};
        const std::vector<String>& cells = items_[static_cast<std::size_t>(row)];
        return static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)] : String();
    });
    peer->setRowCount(ItemCount());
    peer->setSelection(selected_);
    peer->setOnSelectionChange([this] {
        if (OnSelectItem) Dispatch([this] { OnSelectItem(this); });
    });
}

}  // namespace vcl
