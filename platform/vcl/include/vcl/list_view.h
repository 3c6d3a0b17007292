// A list of rows under column headers (a report view), one or many selected.
#ifndef QUELLOR_VCL_LIST_VIEW_H
#define QUELLOR_VCL_LIST_VIEW_H

#include <vector>

#include <vcl/controls.h>

namespace vcl {

namespace backend {
class ListViewPeer;
}  // namespace backend

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// One column as the form description gives it ("Columns = < item ... end >").
struct TListColumn {
    String Caption;
    int Width = 50;  // designed pixels
    TAlignment Alignment = taLeftJustify;
};

// The rows are the list's own: each a caption and its sub-items, one string per column.
// The view asks for the cells it shows, so adding a row costs the same however long the
// list is. Cells show as one line each: control bytes as caret marks. The Delete key
// does nothing here.
class TListView : public TControl {
public:
    explicit TListView(TComponent* AOwner);
    String ClassName() const override { return "TListView"; }
    bool ReadProperty(PropertyReader& property) override;

    const std::vector<TListColumn>& Columns() const { return columns_; }
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool multiSelect);

    int ItemCount() const { return static_cast<int>(items_.size()); }
    // Appends a row; returns its index.
    int AddItem(std::vector<String> cells);
    void SetItem(int index, std::vector<String> cells);
    const std::vector<String>& Item(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    void Clear();

    // The selected rows, in ascending order.
    std::vector<int> Selected() const;
    void SetSelected(const std::vector<int>& rows);

    // Runs when the user changed the selection.
    TNotifyEvent OnSelectItem;

protected:
    std::unique_ptr<backend::ControlPeer> CreatePeer(backend::FormPeer& parent) override;
    void ApplyOwnPropertiesToPeer() override;

private:
    backend::ListViewPeer* listPeer() const;
    std::vector<TListColumn> columns_;
    std::vector<std::vector<String>> items_;
    bool multiSelect_ = false;
    std::vector<int> selected_;  // before the peer exists
};

}  // namespace vcl

#endif
