object RescueForm: TRescueForm
  Left = 160
  Top = 100
  Width = 768
  Height = 628
  Caption = 'Quellor Rescue'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -12
  Font.Name = 'Arial'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 15
  ActiveControl = FolderEdit
  OnClose = FormClose
  object OpenFolderButton: TButton
    Left = 8
    Top = 8
    Width = 100
    Height = 25
    Caption = '&Open folder ...'
    TabOrder = 0
    OnClick = OpenFolderButtonClick
  end
  object FolderEdit: TEdit
    Left = 116
    Top = 10
    Width = 430
    Height = 21
    Anchors = [akLeft, akTop, akRight]
    TabOrder = 1
  end
  object ReadButton: TButton
    Left = 552
    Top = 8
    Width = 60
    Height = 25
    Anchors = [akTop, akRight]
    Caption = '&Read'
    Default = True
    TabOrder = 2
    OnClick = ReadButtonClick
  end
  object SubfoldersCheck: TCheckBox
    Left = 620
    Top = 10
    Width = 132
    Height = 21
    Anchors = [akTop, akRight]
    Caption = 'Include &subfolders'
    TabOrder = 3
    OnClick = SubfoldersCheckClick
  end
  object DonorsButton: TButton
    Left = 8
    Top = 38
    Width = 100
    Height = 25
    Caption = '&Donors ...'
    TabOrder = 4
    OnClick = DonorsButtonClick
  end
  object DonorsLabel: TLabel
    Left = 116
    Top = 42
    Width = 214
    Height = 17
    Anchors = [akLeft, akTop, akRight]
    Caption = 'the folder'#39's own healthy clips'
  end
  object FromDataCheck: TCheckBox
    Left = 336
    Top = 40
    Width = 124
    Height = 21
    Anchors = [akTop, akRight]
    Caption = '&Build from data:'
    TabOrder = 5
  end
  object FpsLabel: TLabel
    Left = 460
    Top = 42
    Width = 62
    Height = 17
    Anchors = [akTop, akRight]
    Caption = 'frame rate'
  end
  object FpsEdit: TEdit
    Left = 524
    Top = 40
    Width = 52
    Height = 21
    Anchors = [akTop, akRight]
    TabOrder = 6
  end
  object AudioLabel: TLabel
    Left = 582
    Top = 42
    Width = 70
    Height = 17
    Anchors = [akTop, akRight]
    Caption = 'PCM audio'
  end
  object AudioEdit: TEdit
    Left = 654
    Top = 40
    Width = 98
    Height = 21
    Anchors = [akTop, akRight]
    TabOrder = 7
  end
  object ClipList: TListView
    Left = 8
    Top = 70
    Width = 744
    Height = 160
    Anchors = [akLeft, akTop, akRight, akBottom]
    Columns = <
      item
        Caption = 'Name'
        Width = 158
      end
      item
        Alignment = taRightJustify
        Caption = 'Size'
        Width = 66
      end
      item
        Alignment = taRightJustify
        Caption = 'By header'
        Width = 68
      end
      item
        Alignment = taRightJustify
        Caption = 'By its data'
        Width = 72
      end
      item
        Caption = 'Verdict'
        Width = 112
      end
      item
        Caption = 'Reason'
        Width = 170
      end
      item
        Caption = 'Donor'
        Width = 110
      end
      item
        Caption = 'Result'
        Width = 110
      end>
    MultiSelect = True
    ReadOnly = True
    RowSelect = True
    TabOrder = 8
    ViewStyle = vsReport
    OnSelectItem = ClipListSelectItem
  end
  object MapBox: TPaintBox
    Left = 8
    Top = 236
    Width = 744
    Height = 64
    Anchors = [akLeft, akRight, akBottom]
    Color = clWindow
    OnPaint = MapBoxPaint
  end
  object ReportMemo: TMemo
    Left = 8
    Top = 304
    Width = 744
    Height = 116
    Anchors = [akLeft, akRight, akBottom]
    ReadOnly = True
    ScrollBars = ssBoth
    TabOrder = 9
  end
  object FixButton: TButton
    Left = 8
    Top = 426
    Width = 75
    Height = 25
    Anchors = [akLeft, akBottom]
    Caption = '&Fix'
    Enabled = False
    TabOrder = 10
    OnClick = FixButtonClick
  end
  object FixAllButton: TButton
    Left = 88
    Top = 426
    Width = 75
    Height = 25
    Anchors = [akLeft, akBottom]
    Caption = 'Fix &all'
    Enabled = False
    TabOrder = 11
    OnClick = FixAllButtonClick
  end
  object UndoButton: TButton
    Left = 168
    Top = 426
    Width = 75
    Height = 25
    Anchors = [akLeft, akBottom]
    Caption = '&Undo'
    Enabled = False
    TabOrder = 12
    OnClick = UndoButtonClick
  end
  object CutDamagedCheck: TCheckBox
    Left = 250
    Top = 428
    Width = 134
    Height = 21
    Anchors = [akLeft, akBottom]
    Caption = 'Cut damaged fra&mes'
    TabOrder = 13
    OnClick = CutDamagedCheckClick
  end
  object Progress: TProgressBar
    Left = 388
    Top = 430
    Width = 168
    Height = 17
    Anchors = [akLeft, akRight, akBottom]
    Max = 1000
  end
  object ProgressLabel: TLabel
    Left = 562
    Top = 430
    Width = 108
    Height = 17
    Anchors = [akRight, akBottom]
    Caption = ''
  end
  object CancelButton: TButton
    Left = 677
    Top = 426
    Width = 75
    Height = 25
    Anchors = [akRight, akBottom]
    Cancel = True
    Caption = '&Cancel'
    Enabled = False
    TabOrder = 14
    OnClick = CancelButtonClick
  end
  object LogMemo: TMemo
    Left = 8
    Top = 456
    Width = 744
    Height = 118
    Anchors = [akLeft, akRight, akBottom]
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'Courier New'
    Font.Style = []
    ParentFont = False
    ReadOnly = True
    ScrollBars = ssBoth
    TabOrder = 15
  end
  object StatusBar: TStatusBar
    Left = 0
    Top = 578
    Width = 760
    Height = 22
    Anchors = [akLeft, akRight, akBottom]
    SimplePanel = True
    SimpleText = 'Open a folder of clips: Open folder ..., a folder dropped here, or its path and Enter.'
  end
end
