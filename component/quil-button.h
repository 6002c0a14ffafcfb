// The kit's flat push button, its look chosen by a button type (the style
// sheet of the resource registry it stands for):
//   0 blue with margin, 1 grey with margin, 2 text button, 3 bare tool
//   button, 4 blue flat, 5 white flat, 6 grey push button; any other type
//   keeps the platform's flat push button.
// Made without a parent; the layout it is put in adopts it. GUI thread only.
#pragma once

#include <QPushButton>
#include <QString>

class QuilButton : public QPushButton {
  Q_OBJECT

 public:
  enum ButtonType {
    kBlue = 0,
    kGrey = 1,
    kText = 2,
    kBareTool = 3,
    kBlueFlat = 4,
    kWhiteFlat = 5,
    kGreyPush = 6,
  };

  // Flat, fixed size in both directions, styled by `type` (see above).
  QuilButton(const QString& text, int type);

  // The registry's picture `pixmap_id` as the icon, at its logical size.
  void setIconById(int pixmap_id);

  // The registry's style id of a button type, or -1 for a type without a
  // kit style.
  static int styleIdOfType(int type);
};
