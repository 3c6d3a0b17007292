// Components, controls, lists of lines and the file chooser: everything but forms and
// the application, free of any toolkit.
#include <vcl.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "backend.h"
#include "internal.h"

namespace vcl {

// ---- Helpers -----------------------------------------------------------------------

int MulDiv(int value, int multiplier, int divisor) {
    if (divisor == 0) return value;
    const std::int64_t product = std::int64_t{value} * multiplier;
    const std::int64_t half = std::abs(std::int64_t{divisor}) / 2;
    const bool negative = (product < 0) != (divisor < 0);
    const std::int64_t magnitude = (std::abs(product) + half) / std::abs(std::int64_t{divisor});
    return static_cast<int>(negative ? -magnitude : magnitude);
}

std::uint32_t ColorToRGB(TColor color) {
    const auto bits = static_cast<std::uint32_t>(color);
    if ((bits & 0xFF000000u) == 0xFF000000u) return backend::systemColor(static_cast<int>(bits & 0xFFu));
    return bits & 0x00FFFFFFu;
}

backend::FontSpec ToFontSpec(const TFont& font, std::pair<int, int> scale) {
    backend::FontSpec request;
    request.name = font.Name;
    // A positive height is the cell (character plus internal leading); take the
    // character part as the usual 80 percent of it.
    const int character = font.Height < 0 ? -font.Height : MulDiv(font.Height, 4, 5);
    request.pixelHeight = std::max(1, MulDiv(character, scale.first, scale.second));
    request.rgb = ColorToRGB(font.Color);
    request.charset = font.Charset;
    request.bold = font.Style.Contains(fsBold);
    request.italic = font.Style.Contains(fsItalic);
    request.underline = font.Style.Contains(fsUnderline);
    request.strikeOut = font.Style.Contains(fsStrikeOut);
    return request;
}

TBounds AnchoredBounds(const TBounds& designed, TAnchors anchors, std::pair<int, int> designedParent,
                       std::pair<int, int> parent) {
    const auto axis = [](int start, int size, bool nearAnchor, bool farAnchor, int designedExtent, int extent,
                         int& outStart, int& outSize) {
        const int delta = extent - designedExtent;
        if (nearAnchor && farAnchor) {
            outStart = start;
            outSize = std::max(0, size + delta);
        } else if (farAnchor) {
            outStart = start + delta;
            outSize = size;
        } else if (nearAnchor) {
            outStart = start;
            outSize = size;
        } else {
            // Keeps the centre at the same fraction of the parent.
            const int centre = designedExtent > 0 ? MulDiv(start * 2 + size, extent, designedExtent) : start * 2 + size;
            outStart = (centre - size) / 2;
            outSize = size;
        }
    };
    TBounds out;
    axis(designed.Left, designed.Width, anchors.Contains(akLeft), anchors.Contains(akRight), designedParent.first,
         parent.first, out.Left, out.Width);
    axis(designed.Top, designed.Height, anchors.Contains(akTop), anchors.Contains(akBottom), designedParent.second,
         parent.second, out.Top, out.Height);
    return out;
}

// ---- Resources ---------------------------------------------------------------------

namespace {
std::map<String, std::vector<std::uint8_t>>& resources() {
    static std::map<String, std::vector<std::uint8_t>> table;
    return table;
}
}  // namespace

EmbeddedResource::EmbeddedResource(const char* name, const unsigned char* data, std::size_t size) {
    resources()[name] = std::vector<std::uint8_t>(data, data + size);
}

const std::vector<std::uint8_t>* FindEmbeddedResource(const String& name) {
    const auto found = resources().find(name);
    return found == resources().end() ? nullptr : &found->second;
}

bool DecodeIco(const std::vector<std::uint8_t>& file, IconImage& image) {
    const auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8); };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (file.size() < 6 + 16 || u16(0) != 0 || u16(2) != 1 || u16(4) == 0) return false;
    const std::size_t size = u32(6 + 8);
    const std::size_t offset = u32(6 + 12);
    if (offset > file.size() || size > file.size() - offset || size < 40) return false;
    const std::size_t header = u32(offset);
    if (header < 40 || header > size) return false;
    const int width = static_cast<int>(u32(offset + 4));
    const int height = static_cast<int>(u32(offset + 8)) / 2;  // colour bitmap and mask
    const unsigned bits = u16(offset + 14);
    if (u32(offset + 16) != 0 || width <= 0 || height <= 0 || width > 256 || height > 256) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    std::size_t colours = bits <= 8 ? u32(offset + 32) : 0;
    if (bits <= 8 && colours == 0) colours = std::size_t{1} << bits;
    const std::size_t palette = offset + header;
    const std::size_t rowBytes = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    const std::size_t maskRowBytes = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    const std::size_t pixels = palette + colours * 4;
    const std::size_t mask = pixels + rowBytes * static_cast<std::size_t>(height);
    if (mask + maskRowBytes * static_cast<std::size_t>(height) > offset + size) return false;

    image.width = width;
    image.height = height;
    image.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    for (int y = 0; y < height; ++y) {
        const std::size_t row = pixels + rowBytes * static_cast<std::size_t>(height - 1 - y);
        const std::size_t maskRow = mask + maskRowBytes * static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t r = 0, g = 0, b = 0, a = 255;
            if (bits <= 8) {
                const std::size_t bitPos = static_cast<std::size_t>(x) * bits;
                const unsigned byte = file[row + bitPos / 8];
                const unsigned index = (byte >> (8 - bits - bitPos % 8)) & ((1u << bits) - 1);
                if (index >= colours) return false;
                b = file[palette + index * 4];
                g = file[palette + index * 4 + 1];
                r = file[palette + index * 4 + 2];
            } else {
                const std::size_t at = row + static_cast<std::size_t>(x) * (bits / 8);
                b = file[at];
                g = file[at + 1];
                r = file[at + 2];
                if (bits == 32) a = file[at + 3];
            }
            if (bits != 32 && ((file[maskRow + static_cast<std::size_t>(x) / 8] >> (7 - x % 8)) & 1) != 0) a = 0;
            const std::size_t out = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
            image.rgba[out] = r;
            image.rgba[out + 1] = g;
            image.rgba[out + 2] = b;
            image.rgba[out + 3] = a;
        }
    }
    return true;
}

// ---- TComponent --------------------------------------------------------------------

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
    if (owner_ != nullptr) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (owner_ != nullptr) {
        auto& siblings = owner_->components_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TComponent::DestroyComponents() {
    // Last created, first destroyed; each leaves our list before it goes.
    while (!components_.empty()) {
        TComponent* child = components_.back();
        components_.pop_back();
        child->owner_ = nullptr;
        delete child;
    }
}

TComponent* TComponent::FindComponent(const String& name) const {
    for (TComponent* c : components_) {
        if (c->Name() == name) return c;
    }
    return nullptr;
}

// ---- TStrings ----------------------------------------------------------------------

int TStrings::Add(const String& S) {
    lines_.push_back(S);
    const int index = Count() - 1;
    Added(index);
    return index;
}

String TStrings::Text() const {
    String text;
    for (const String& line : lines_) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// ---- TControl ----------------------------------------------------------------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() = default;

void TControl::SetParent(TForm* parent) {
    if (parent == parent_) return;
    peer_.reset();
    parent_ = parent;
    if (parent_ != nullptr && parent_->Peer() != nullptr) {
        peer_ = CreatePeer(*parent_->Peer());
        ApplyToPeer();
    }
}

void TControl::SetLeft(int v) { SetBounds(v, bounds_.Top, bounds_.Width, bounds_.Height); }
void TControl::SetTop(int v) { SetBounds(bounds_.Left, v, bounds_.Width, bounds_.Height); }
void TControl::SetWidth(int v) { SetBounds(bounds_.Left, bounds_.Top, v, bounds_.Height); }
void TControl::SetHeight(int v) { SetBounds(bounds_.Left, bounds_.Top, bounds_.Width, v); }

void TControl::SetBounds(int left, int top, int width, int height) {
    bounds_ = {left, top, std::max(0, width), std::max(0, height)};
    if (peer_ && parent_ != nullptr) parent_->placeControl(*this);
}

void TControl::SetAnchors(TAnchors anchors) {
    anchors_ = anchors;
    if (peer_ && parent_ != nullptr) parent_->placeControl(*this);
}

void TControl::SetCaption(const String& caption) {
    caption_ = caption;
    if (auto* button = dynamic_cast<backend::ButtonPeer*>(peer_.get())) button->setCaption(caption_);
}

void TControl::SetColor(TColor color) {
    color_ = color;
    if (peer_) peer_->setColor(ColorToRGB(color_));
}

const TFont& TControl::Font() const {
    return parentFont_ && parent_ != nullptr ? parent_->Font() : font_;
}

void TControl::SetFont(const TFont& font) {
    font_ = font;
    parentFont_ = false;
    if (peer_ && parent_ != nullptr) peer_->setFont(ToFontSpec(Font(), parent_->Scale()));
}

void TControl::SetParentFont(bool parentFont) {
    if (!parentFont && parentFont_ && parent_ != nullptr) font_ = parent_->Font();
    parentFont_ = parentFont;
    if (peer_ && parent_ != nullptr) peer_->setFont(ToFontSpec(Font(), parent_->Scale()));
}

void TControl::SetTabOrder(int order) {
    tabOrder_ = order;
    if (peer_ && parent_ != nullptr) parent_->applyTabOrder();
}

void TControl::ApplyToPeer() {
    if (!peer_ || parent_ == nullptr) return;
    parent_->placeControl(*this);
    peer_->setFont(ToFontSpec(Font(), parent_->Scale()));
    peer_->setColor(ColorToRGB(color_));
    if (auto* button = dynamic_cast<backend::ButtonPeer*>(peer_.get())) {
        button->setCaption(caption_);
        button->setOnClick([this] { Click(); });
    }
    ApplyOwnPropertiesToPeer();
}

void TControl::Click() {
    if (!OnClick) return;
    try {
        OnClick(this);
    } catch (...) {
        Application->HandleException();
    }
}

// ---- Buttons -----------------------------------------------------------------------

TButton::TButton(TComponent* AOwner) : TControl(AOwner) {}

std::unique_ptr<backend::ControlPeer> TButton::CreatePeer(backend::FormPeer& parent) {
    return parent.createButton(IsBitBtn());
}

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner) {}

// ---- TEdit -------------------------------------------------------------------------

TEdit::TEdit(TComponent* AOwner) : TControl(AOwner) {
    SetColor(clWindow);
}

backend::EditPeer* TEdit::editPeer() const {
    return static_cast<backend::EditPeer*>(Peer());
}

std::unique_ptr<backend::ControlPeer> TEdit::CreatePeer(backend::FormPeer& parent) {
    return parent.createEdit();
}

String TEdit::Text() const {
    return editPeer() != nullptr ? editPeer()->text() : text_;
}

void TEdit::SetText(const String& text) {
    text_ = text;
    if (editPeer() != nullptr) editPeer()->setText(text_);
}

void TEdit::SetBorderStyle(TBorderStyle style) {
    borderStyle_ = style;
    if (editPeer() != nullptr) editPeer()->setBorderless(style == bsNone);
}

void TEdit::ApplyOwnPropertiesToPeer() {
    editPeer()->setBorderless(borderStyle_ == bsNone);
    editPeer()->setText(text_);
}

// ---- TMemo -------------------------------------------------------------------------

// The memo's lines: each added line goes to the view as it is added.
class TMemo::MemoLines : public TStrings {
public:
    explicit MemoLines(TMemo& memo) : memo_(memo) {}

protected:
    void Added(int index) override {
        if (memo_.memoPeer() != nullptr) memo_.memoPeer()->appendLine(Strings(index));
    }

private:
    TMemo& memo_;
};

TMemo::TMemo(TComponent* AOwner) : TControl(AOwner), Lines(new MemoLines(*this)) {
    SetColor(clWindow);
}

TMemo::~TMemo() {
    delete Lines;
}

backend::MemoPeer* TMemo::memoPeer() const {
    return static_cast<backend::MemoPeer*>(Peer());
}

std::unique_ptr<backend::ControlPeer> TMemo::CreatePeer(backend::FormPeer& parent) {
    return parent.createMemo();
}

void TMemo::SetBorderStyle(TBorderStyle style) {
    borderStyle_ = style;
    if (memoPeer() != nullptr) memoPeer()->setBorderless(style == bsNone);
}

void TMemo::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    if (memoPeer() != nullptr) memoPeer()->setReadOnly(readOnly);
}

void TMemo::SetScrollBars(TScrollStyle style) {
    scrollBars_ = style;
    if (memoPeer() != nullptr) {
        memoPeer()->setScrollBars(style == ssHorizontal || style == ssBoth, style == ssVertical || style == ssBoth);
        memoPeer()->setWordWrap(wordWrap_ && style != ssHorizontal && style != ssBoth);
    }
}

void TMemo::SetWordWrap(bool wordWrap) {
    wordWrap_ = wordWrap;
    SetScrollBars(scrollBars_);
}

void TMemo::ApplyOwnPropertiesToPeer() {
    memoPeer()->setBorderless(borderStyle_ == bsNone);
    memoPeer()->setReadOnly(readOnly_);
    SetScrollBars(scrollBars_);
    for (int i = 0; i < Lines->Count(); ++i) memoPeer()->appendLine(Lines->Strings(i));
}

// ---- TOpenDialog -------------------------------------------------------------------

namespace {
TOpenDialogAnswer& answerForTesting() {
    static TOpenDialogAnswer answer;
    return answer;
}
}  // namespace

TOpenDialog::TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}

void TOpenDialog::SetAnswerForTesting(TOpenDialogAnswer answer) {
    answerForTesting() = std::move(answer);
}

std::vector<std::pair<String, String>> TOpenDialog::FilterEntries() const {
    std::vector<String> parts;
    std::size_t start = 0;
    while (start <= filter_.size() && !filter_.empty()) {
        const std::size_t bar = filter_.find('|', start);
        parts.push_back(filter_.substr(start, bar == String::npos ? String::npos : bar - start));
        if (bar == String::npos) break;
        start = bar + 1;
    }
    std::vector<std::pair<String, String>> entries;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) entries.emplace_back(parts[i], parts[i + 1]);
    return entries;
}

bool TOpenDialog::Execute() {
    String chosen;
    bool confirmed = false;
    if (answerForTesting()) {
        confirmed = answerForTesting()(*this, chosen);
    } else {
        backend::OpenDialogRequest request;
        for (TComponent* owner = Owner(); owner != nullptr; owner = owner->Owner()) {
            if (auto* form = dynamic_cast<TForm*>(owner)) {
                request.owner = form->Handle();
                break;
            }
        }
        request.title = title_;
        request.initialDir = initialDir_;
        request.fileName = fileName_;
        request.defaultExt = defaultExt_;
        request.filters = FilterEntries();
        request.filterIndex = filterIndex_;
        request.fileMustExist = options_.Contains(ofFileMustExist);
        confirmed = backend::runOpenDialog(request, chosen);
    }
    if (confirmed) fileName_ = chosen;
    return confirmed;
}

}  // namespace vcl
