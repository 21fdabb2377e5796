/*
 * Declares the panel control, with the bevel and background state in TCustomPanel and TPanel as
 * the class that layouts name. The bevel and background setters store a changed value and then
 * reapply the appearance, while the overrides create the widget and keep its caption current. The
 * default class infos repeat values set by the constructor and the field initialisers.
 */
#pragma once
// Panels.

#include "Controls.h"

class TCustomPanel : public TWinControl {
    Q_OBJECT
public:
    enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
    Q_ENUM(TBevelCut)

private:
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TBevelCut BevelOuter READ BevelOuter WRITE SetBevelOuter)
    Q_PROPERTY(TBevelCut BevelInner READ BevelInner WRITE SetBevelInner)
    Q_PROPERTY(bool ParentBackground READ ParentBackground WRITE SetParentBackground)
    // The size the constructor gives, so that a panel made narrower than that (0 wide too)
    // is written with its width.
    Q_CLASSINFO("default:Width", "185")
    Q_CLASSINFO("default:Height", "41")
    Q_CLASSINFO("default:BevelOuter", "bvRaised")
    Q_CLASSINFO("default:ParentBackground", "true")
    Q_CLASSINFO("default:Color", "-16777201")  // clBtnFace

public:
    Q_INVOKABLE explicit TCustomPanel(TComponent* AOwner);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut Value);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut Value);
    bool ParentBackground() const { return FParentBackground; }
    void SetParentBackground(bool Value);

protected:
    QWidget* CreateWidget(const TCreateParams& Params) override;
    void TextChanged() override;
    void ApplyAppearance() override;

private:
    // Keep this and FParentBackground equal to their default class infos above, which state the
    // same values as text.
    TBevelCut FBevelOuter = bvRaised;
    TBevelCut FBevelInner = bvNone;
    bool FParentBackground = true;
};

class TPanel : public TCustomPanel {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TPanel(TComponent* AOwner);
};

// Lets code outside the class write these values unqualified; bvSpace still needs the class name.
inline constexpr TCustomPanel::TBevelCut bvNone = TCustomPanel::bvNone;
inline constexpr TCustomPanel::TBevelCut bvLowered = TCustomPanel::bvLowered;
inline constexpr TCustomPanel::TBevelCut bvRaised = TCustomPanel::bvRaised;
