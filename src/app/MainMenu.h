#pragma once

#include <QAction>
#include <QMenu>

class QWidget;

// The tray icon's popup menu, which reaches every command of the program. Each entry is an
// action named as in the rest of the code (Play1, Shuffle1, ...), owned by the window given
// to BuildMainMenu. The shortcuts work whenever any window of the program is active: every
// window made with that window as its parent holds them.
struct MainMenu {
    QMenu* PopupMenu1 = nullptr;

    QAction* SelectSource1 = nullptr;
    QAction* Visualizer1 = nullptr;
    QAction* CopyFilenametoClipboard1 = nullptr;
    QAction* GotoFileLocation1 = nullptr;
    QAction* SearchinGoogle1 = nullptr;
    QAction* SearchLyrics1 = nullptr;
    QAction* Playlist1 = nullptr;
    QAction* PlayHistory1 = nullptr;
    QAction* Favorites1 = nullptr;
    QAction* Statistics1 = nullptr;
    QAction* ErrorList1 = nullptr;
    QAction* MPlayer1 = nullptr;
    QAction* Bass1 = nullptr;
    QAction* BassSeparator = nullptr;
    QAction* LoadBass1 = nullptr;
    QAction* UnloadBass1 = nullptr;
    QAction* ON1 = nullptr;
    QAction* OFF1 = nullptr;
    QAction* Stereo1 = nullptr;
    QAction* Left1 = nullptr;
    QAction* Right1 = nullptr;
    QAction* Rotate1 = nullptr;
    QAction* Echo1 = nullptr;
    QAction* Flanger1 = nullptr;
    QAction* PlayDevices1 = nullptr;
    QAction* Editsettingsini1 = nullptr;
    QAction* Previous1 = nullptr;
    QAction* Rewind1 = nullptr;
    QAction* Play1 = nullptr;
    QAction* Pause1 = nullptr;
    QAction* Stop1 = nullptr;
    QAction* Next1 = nullptr;
    QAction* FastForward1 = nullptr;
    QAction* Shuffle1 = nullptr;
    QAction* UpdateNotifications1 = nullptr;
    QAction* UpdateNotificationsBar = nullptr;
    QAction* Help1 = nullptr;
    QAction* SendFeedback1 = nullptr;
    QAction* About1 = nullptr;
    QAction* Exit1 = nullptr;
};

MainMenu BuildMainMenu(QWidget* owner);
