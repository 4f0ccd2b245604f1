// SPDX-License-Identifier: GPL-3.0-or-later
// TfrmAbout: the about box. The program's icon, the product line (the
// aboutsoftname setting, taken each time the box is shown), links to the
// home page and the support desk, and the version and licences of the
// libraries the program is built on.
#pragma once

#include <QDialog>
#include <QLabel>
#include <functional>

class QPushButton;

namespace snapvane {

// A text drawn as a link (blue, underlined, hand cursor) that reports clicks.
class TLinkLabel : public QLabel {
  Q_OBJECT
 public:
  TLinkLabel(const QString& text, QWidget* parent = nullptr);

 signals:
  void Clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TfrmAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmAbout(QWidget* parent = nullptr);

  // What the two links do (the main window's Visit Homepage and Support).
  std::function<void()> OnHomepage;
  std::function<void()> OnSupport;

  // The notices below the second rule: the program's version and every
  // linked library with its version and licence.
  static QString NoticeText();

  QLabel* Image1 = nullptr;
  QLabel* Label7 = nullptr;
  TLinkLabel* Label9 = nullptr;
  TLinkLabel* Label10 = nullptr;
  QLabel* Notices = nullptr;
  QPushButton* BitBtn1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace snapvane
