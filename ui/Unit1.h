// The main window: its controls come from Unit1.dfm, its handlers run the engine's
// commands on the path fields and append to the log view.
#ifndef QUELLOR_UI_UNIT1_H
#define QUELLOR_UI_UNIT1_H

#include <vcl.h>

class TForm1 : public vcl::TForm {
public:  // published: bound by name from the form description (see Unit1.cpp)
    vcl::TButton* Button1 = nullptr;          // "About"
    vcl::TOpenDialog* OpenDialog1 = nullptr;  // the chooser of "Edit file ...": the target
    vcl::TOpenDialog* OpenDialog2 = nullptr;  // the chooser of "Copy from ...": the source
    vcl::TBitBtn* BitBtn1 = nullptr;          // "Edit file ...": chooses the target
    vcl::TEdit* Edit1 = nullptr;              // the target's path
    vcl::TEdit* Edit2 = nullptr;              // the source's path
    vcl::TBitBtn* BitBtn2 = nullptr;          // "Copy from ...": chooses the source
    vcl::TBitBtn* BitBtn3 = nullptr;          // "Read" on the target's row
    vcl::TBitBtn* BitBtn4 = nullptr;          // "Read" on the source's row
    vcl::TMemo* Memo1 = nullptr;              // the log view
    vcl::TBitBtn* BitBtn5 = nullptr;          // "Copy": the source's header over the target's
    void Button1Click(vcl::TObject* Sender);
    void BitBtn1Click(vcl::TObject* Sender);
    void BitBtn2Click(vcl::TObject* Sender);
    void BitBtn3Click(vcl::TObject* Sender);
    void BitBtn4Click(vcl::TObject* Sender);
    void BitBtn5Click(vcl::TObject* Sender);

public:
    explicit TForm1(vcl::TComponent* Owner);
};

extern TForm1* Form1;

#endif
