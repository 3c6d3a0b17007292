object Form1: TForm1
  Left = 148
  Top = 132
  Width = 585
  Height = 341
  Caption = 'Quellor'
  Color = clBtnFace
  Font.Charset = HEBREW_CHARSET
  Font.Color = clNavy
  Font.Height = -12
  Font.Name = 'Arial'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 15
  object Button1: TButton
    Left = 517
    Top = 0
    Width = 53
    Height = 17
    Anchors = [akTop, akRight]
    Caption = 'About'
    TabOrder = 0
    OnClick = Button1Click
  end
  object OpenDialog1: TOpenDialog
    DefaultExt = '*.avi'
    Filter = 'AVI files (*.avi)|*.avi|All files (*.*)|*.*'
    Options = [ofHideReadOnly, ofPathMustExist, ofFileMustExist, ofEnableSizing]
  end
  object OpenDialog2: TOpenDialog
    DefaultExt = '*.avi'
    Filter = 'AVI files (*.avi)|*.avi|All files (*.*)|*.*'
    Options = [ofHideReadOnly, ofPathMustExist, ofFileMustExist, ofEnableSizing]
  end
  object BitBtn1: TBitBtn
    Left = 12
    Top = 28
    Width = 85
    Height = 25
    Caption = 'Edit file ...'
    TabOrder = 1
    OnClick = BitBtn1Click
  end
  object Edit1: TEdit
    Left = 108
    Top = 32
    Width = 398
    Height = 19
    Anchors = [akLeft, akTop, akRight]
    BorderStyle = bsNone
    TabOrder = 2
  end
  object Edit2: TEdit
    Left = 108
    Top = 72
    Width = 398
    Height = 19
    Anchors = [akLeft, akTop, akRight]
    BorderStyle = bsNone
    TabOrder = 3
  end
  object BitBtn2: TBitBtn
    Left = 12
    Top = 68
    Width = 85
    Height = 25
    Caption = 'Copy from ...'
    TabOrder = 4
    OnClick = BitBtn2Click
  end
  object BitBtn3: TBitBtn
    Left = 517
    Top = 28
    Width = 53
    Height = 25
    Anchors = [akTop, akRight]
    Caption = 'Read'
    TabOrder = 5
    OnClick = BitBtn3Click
  end
  object BitBtn4: TBitBtn
    Left = 517
    Top = 68
    Width = 52
    Height = 25
    Anchors = [akTop, akRight]
    Caption = 'Read'
    TabOrder = 6
    OnClick = BitBtn4Click
  end
  object Memo1: TMemo
    Left = 0
    Top = 136
    Width = 577
    Height = 177
    Anchors = [akLeft, akTop, akRight, akBottom]
    BorderStyle = bsNone
    Color = 15792383
    Font.Charset = HEBREW_CHARSET
    Font.Color = 5730992
    Font.Height = -11
    Font.Name = 'Courier New'
    Font.Style = []
    ParentFont = False
    ReadOnly = True
    ScrollBars = ssBoth
    TabOrder = 7
  end
  object BitBtn5: TBitBtn
    Left = 516
    Top = 104
    Width = 53
    Height = 25
    Anchors = [akTop, akRight]
    Caption = 'Copy'
    TabOrder = 8
    OnClick = BitBtn5Click
  end
end
