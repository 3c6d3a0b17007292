// The main window: its controls come from Unit1.dfm, its handlers run the engine's
// commands on the path fields and append to the log view.
#ifndef QUELLOR_UI_UNIT1_H
#define QUELLOR_UI_UNIT1_H

#include <vcl.h>

class TForm1 : public TForm {
public:  // published: bound by name from the form description (see Unit1.cpp)
    TButton* Button1 = nullptr;
    TOpenDialog* OpenDialog1 = nullptr;
    TOpenDialog* OpenDialog2 = nullptr;
    TBitBtn* BitBtn1 = nullptr;
    TEdit* Edit1 = nullptr;
    TEdit* Edit2 = nullptr;
    TBitBtn* BitBtn2 = nullptr;
    TBitBtn* BitBtn3 = nullptr;
    TBitBtn* BitBtn4 = nullptr;
    TMemo* Memo1 = nullptr;
    TBitBtn* BitBtn5 = nullptr;
    void Button1Click(TObject* Sender);
    void BitBtn1Click(TObject* Sender);
    void BitBtn2Click(TObject* Sender);
    void BitBtn3Click(TObject* Sender);
    void BitBtn4Click(TObject* Sender);
    void BitBtn5Click(TObject* Sender);

public:
    explicit TForm1(TComponent* Owner);
};

extern TForm1* Form1;

#endif
