#pragma once

#include "LetterRain.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

class Dialogs;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class Shell;

// What the about box shows and where its links and the license lead.
struct AboutBoxInfo {
    QString productName;
    QString versionText;
    QString executableFolder; // where a portable copy keeps license.txt
};

// "About": the product, its version and icon on a black panel, framed by the letter rain;
// "Info" drops down the maker's pages and the license. Modal; it goes when closed.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    TAboutBox(const AboutBoxInfo& info, Shell& shell, Dialogs& dialogs, QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label5 = nullptr;
    QPushButton* BitBtn1 = nullptr; // "OK"
    QPushButton* BitBtn2 = nullptr; // "Info"
    QMenu* PopupMenu1 = nullptr;
    QAction* Credits1 = nullptr;
    QAction* Howtouninstall1 = nullptr;
    QAction* LicensePrivacyPolicy1 = nullptr;
    QTimer tmTimer;
    LetterRain Rain;

    void BitBtn2Click();
    void Label5Click();
    void Credits1Click();
    void Howtouninstall1Click();
    void LicensePrivacyPolicy1Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StartMatrix();
    int Scaled(int designPixels) const;

    AboutBoxInfo info_;
    Shell& shell_;
    Dialogs& dialogs_;
    qreal scale_ = 1;
    bool dragging = false;
    QPoint dragFrom_; // the pointer's last place, on the screen
};

// Drops a menu down under a button. A click on the button that closed the menu a moment ago
// (under 100 ms) does not open it again.
void PopupMenuUnderButton(QPushButton* button, QMenu* menu);
