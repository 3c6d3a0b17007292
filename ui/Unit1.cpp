#include "ui/Unit1.h"

#include <windows.h>

#include "engine/header_commands.h"

using namespace vcl;

// The form description, built into the program (see CMakeLists.txt).
extern const unsigned char kUnit1Dfm[];
extern const std::size_t kUnit1Dfm_size;

TForm1* Form1 = nullptr;

namespace {

// The published fields and handlers, by name, for vcl's form loader. The loader hooks
// up handlers while it reads the description (they run later, on a complete form); the
// fields are stored by TForm::BindPublishedFields once TForm1 is fully constructed,
// because writing them from the TForm constructor would touch members whose lifetime
// has not begun.
const PublishedTable& publishedTable() {
    using P = Published<TForm1>;
    static const PublishedTable table{
        "TForm1",
        {
            P::Field<&TForm1::Button1>("Button1", "TButton"),
            P::Field<&TForm1::OpenDialog1>("OpenDialog1", "TOpenDialog"),
            P::Field<&TForm1::OpenDialog2>("OpenDialog2", "TOpenDialog"),
            P::Field<&TForm1::BitBtn1>("BitBtn1", "TBitBtn"),
            P::Field<&TForm1::Edit1>("Edit1", "TEdit"),
            P::Field<&TForm1::Edit2>("Edit2", "TEdit"),
            P::Field<&TForm1::BitBtn2>("BitBtn2", "TBitBtn"),
            P::Field<&TForm1::BitBtn3>("BitBtn3", "TBitBtn"),
            P::Field<&TForm1::BitBtn4>("BitBtn4", "TBitBtn"),
            P::Field<&TForm1::Memo1>("Memo1", "TMemo"),
            P::Field<&TForm1::BitBtn5>("BitBtn5", "TBitBtn"),
        },
        {
            P::Handler<&TForm1::Button1Click>("Button1Click"),
            P::Handler<&TForm1::BitBtn1Click>("BitBtn1Click"),
            P::Handler<&TForm1::BitBtn2Click>("BitBtn2Click"),
            P::Handler<&TForm1::BitBtn3Click>("BitBtn3Click"),
            P::Handler<&TForm1::BitBtn4Click>("BitBtn4Click"),
            P::Handler<&TForm1::BitBtn5Click>("BitBtn5Click"),
        }};
    return table;
}

String unit1Description() {
    return String(reinterpret_cast<const char*>(kUnit1Dfm), kUnit1Dfm_size);
}

// The engine's log, appending to the log view.
class MemoLog final : public quellor::ActivityLog {
public:
    explicit MemoLog(TMemo& memo) : memo_(memo) {}
    void append(const std::string& line) override { memo_.Lines->Add(line); }

private:
    TMemo& memo_;
};

}  // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner, unit1Description(), publishedTable()) {}

void TForm1::Button1Click(TObject* /*Sender*/) {
    MessageBoxA(static_cast<HWND>(Handle()), "By Brannoch\nbrannoch@quellor.example", "Quellor", MB_OK);
}

void TForm1::BitBtn1Click(TObject* /*Sender*/) {
    if (OpenDialog1->Execute()) Edit1->SetText(OpenDialog1->FileName());
}

void TForm1::BitBtn2Click(TObject* /*Sender*/) {
    if (OpenDialog2->Execute()) Edit2->SetText(OpenDialog2->FileName());
}

void TForm1::BitBtn3Click(TObject* /*Sender*/) {
    MemoLog log(*Memo1);
    quellor::runReadCommand(Edit1->Text(), quellor::SummaryWording::Set, log);
}

void TForm1::BitBtn4Click(TObject* /*Sender*/) {
    MemoLog log(*Memo1);
    quellor::runReadCommand(Edit2->Text(), quellor::SummaryWording::Copy, log);
}

void TForm1::BitBtn5Click(TObject* /*Sender*/) {
    MemoLog log(*Memo1);
    quellor::runCopyCommand(Edit1->Text(), Edit2->Text(), log);
}
