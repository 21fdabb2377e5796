object Form1: TForm1
  Left = 593
  Top = 178
  BorderIcons = [biSystemMenu]
  Caption = 'Form1'
  ClientHeight = 205
  ClientWidth = 420
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'Tahoma'
  Font.Style = []
  HorzScrollBar.Visible = False
  VertScrollBar.Visible = False
  Position = poMainFormCenter
  Scaled = False
  OnCloseQuery = FormCloseQuery
  OnCreate = FormCreate
  object Panel1: TPanel
    Left = 0
    Top = 0
    Width = 420
    Height = 31
    Align = alTop
    BevelOuter = bvNone
    ParentBackground = False
    ParentFont = False
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'Tahoma'
    Font.Style = []
    TabOrder = 0
  end
  object DBGrid1: TDBGrid
    Left = 0
    Top = 22
    Width = 420
    Height = 183
    Align = alBottom
    Anchors = [akLeft, akTop, akRight, akBottom]
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'Tahoma'
    Font.Style = []
    ParentFont = False
    TabOrder = 1
    TitleFont.Charset = DEFAULT_CHARSET
    TitleFont.Color = clWindowText
    TitleFont.Height = -11
    TitleFont.Name = 'Tahoma'
    TitleFont.Style = []
  end
  object Query1: TQuery
  end
  object DataSource1: TDataSource
  end
  object Database1: TDatabase
    SessionName = 'Default'
  end
end
