/*
 * A fixed-size feedback dialog: two clickable panels mark like or dislike, a memo and an optional
 * e-mail field make up the message, and Send posts it. Every size is a design pixel count scaled
 * by the primary screen's logical DPI over 96. BitBtn1Click checks the input, disables it and
 * starts sender_, which calls PostToMaker. A timer on the GUI thread then polls sent_, joins the
 * thread and reports the outcome. While Sending() is true, panel clicks and reject are refused,
 * and the destructor cancels and joins any sender still running.
 */
#include "FeedbackForm.h"

#include "MakerPost.h"
#include "platform/os/GipError.h"
#include "platform/shell/Dialogs.h"
#include "platform/shell/Shell.h"
#include "ui/Icons.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Milliseconds handed to PostToMaker with the feedback post.
constexpr int FeedbackTimeoutMs = 3000;
// How often the GUI thread checks whether the sender has finished, so the answer appears at most
// about this long after it arrives.
constexpr int SendWatchMs = 50;

// The size is set in pixels, not points, so the scaled design pixels alone fix the glyph height.
QFont Tahoma(int pixels, bool bold = false) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

TFeedbackForm::TFeedbackForm(const FeedbackIdentity& identity, Dialogs& dialogs, Shell& shell,
                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      identity_(identity), dialogs_(dialogs), shell_(shell) {
    setObjectName(QStringLiteral("FeedbackForm"));
    // The dialog deletes itself when closed, so the destructor runs then and must end a sender
    // thread that still uses the object.
    setAttribute(Qt::WA_DeleteOnClose);
    // Without a primary screen, scale_ keeps its initial value and the form is not centred.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen)
        scale_ = screen->logicalDotsPerInch() / 96.0;
    setFixedSize(Scaled(DesignWidth), Scaled(DesignHeight));
    setFont(Tahoma(Scaled(11)));
    setWindowTitle(identity_.ProductName + QStringLiteral(" feedback"));

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    auto* strip = new QHBoxLayout;
    strip->setSpacing(0);
    // TogglePanel sets Image1 through its reference parameter, so Image1 can only be named after
    // this call.
    Panel4 = TogglePanel(QStringLiteral("I like it!"), QStyle::SP_DialogYesButton, Image1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Image1->setObjectName(QStringLiteral("Image1"));
    Panel5 = TogglePanel(QStringLiteral("I dislike it!"), QStyle::SP_DialogNoButton, Image2);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Image2->setObjectName(QStringLiteral("Image2"));
    strip->addWidget(Panel4);
    strip->addWidget(Panel5);
    form->addLayout(strip);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(Scaled(8), Scaled(4), Scaled(8), 0);
    column->setSpacing(Scaled(4));
    form->addLayout(column, 1);

    Label1 = new QLabel(QStringLiteral("We would really appreciate your feedback."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(Tahoma(Scaled(16)));
    column->addWidget(Label1);
    Label2 = new QLabel(QStringLiteral("What did you like or dislike?"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(Tahoma(Scaled(13), true));
    column->addWidget(Label2);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(Tahoma(Scaled(13)));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves the focus on instead of inserting a tab character.
    Memo1->setTabChangesFocus(true);
    // contentsChange reports position, removed and added counts; trimming an insert needs only the
    // position and the added count.
    connect(Memo1->document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { KeepMemoWithinLimit(position, added); });
    column->addWidget(Memo1, 1);

    auto* emailRow = new QHBoxLayout;
    Label3 = new QLabel(QStringLiteral("Include my e-mail:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setFont(Tahoma(Scaled(13)));
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFont(Tahoma(Scaled(13)));
    // The line edit caps the e-mail by itself; the memo has no such property and is trimmed in
    // KeepMemoWithinLimit instead.
    Edit1->setMaxLength(MaxEmailLength);
    emailRow->addWidget(Label3);
    emailRow->addWidget(Edit1, 1);
    auto* emailBox = new QWidget(this);
    emailBox->setFixedHeight(Scaled(30));
    emailBox->setLayout(emailRow);
    emailRow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(emailBox);

    BitBtn1 = new QPushButton(NamedIcon(QStringLiteral("feedback")), QStringLiteral("Send"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFont(Tahoma(Scaled(13), true));
    BitBtn1->setFixedSize(Scaled(180), Scaled(34));
    // As the default button, Send is pressed by Enter in the e-mail field.
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TFeedbackForm::BitBtn1Click);
    auto* sendBox = new QWidget(this);
    sendBox->setFixedHeight(Scaled(40));
    auto* sendRow = new QHBoxLayout(sendBox);
    sendRow->setContentsMargins(0, 0, 0, 0);
    sendRow->addStretch(1);
    sendRow->addWidget(BitBtn1);
    column->addWidget(sendBox);

    // Runs after setFixedSize, so rect() already has the final size when the dialog is centred on
    // the usable area.
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
    Memo1->setFocus();
    // Only BitBtn1Click starts this timer, and SendWatchTimer stops it once the thread has
    // finished.
    sendWatch_.setInterval(SendWatchMs);
    connect(&sendWatch_, &QTimer::timeout, this, &TFeedbackForm::SendWatchTimer);
}

TFeedbackForm::~TFeedbackForm() {
    // joinable is also true for a thread that has finished but was not yet joined; then the join
    // returns at once. A running post is asked to stop through cancel_ and waited for, since it
    // writes reply_, failed_ and sent_.
    if (sender_.joinable()) {
        cancel_.store(true, std::memory_order_relaxed);
        sender_.join();
    }
}

// Example: at 144 logical DPI scale_ is 1.5, so Scaled(11) is qRound(16.5) = 17.
int TFeedbackForm::Scaled(int designPixels) const {
    return qRound(designPixels * scale_);
}

// Builds one clickable panel with a standard icon and a caption; image receives the icon's label
// so eventFilter can match clicks on it.
QFrame* TFeedbackForm::TogglePanel(const QString& caption, QStyle::StandardPixmap picture, QLabel*& image) {
    auto* panel = new QFrame(this);
    panel->setFixedHeight(Scaled(46));
    panel->setCursor(Qt::PointingHandCursor);
    panel->setAutoFillBackground(true);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(Scaled(8), 0, Scaled(8), 0);
    image = new QLabel(panel);
    image->setFixedSize(Scaled(32), Scaled(32));
    image->setPixmap(style()->standardIcon(picture).pixmap(Scaled(32), Scaled(32)));
    auto* text = new QLabel(caption, panel);
    text->setFont(Tahoma(Scaled(16)));
    text->setAlignment(Qt::AlignCenter);
    row->addWidget(image);
    row->addWidget(text, 1);
    // The caption's label passes its clicks on to the panel.
    panel->installEventFilter(this);
    // The icon is filtered too, so eventFilter can match a release on it as Image1 or Image2.
    image->installEventFilter(this);
    SetChosen(panel, false);
    return panel;
}

void TFeedbackForm::SetChosen(QFrame* panel, bool chosen) {
    QPalette look = panel->palette();
    // The panel's Window colour is the only record of its choice: Chosen compares it with the
    // dialog's Highlight colour.
    look.setColor(QPalette::Window, palette().color(chosen ? QPalette::Highlight : QPalette::Button));
    look.setColor(QPalette::WindowText,
                  palette().color(chosen ? QPalette::HighlightedText : QPalette::WindowText));
    panel->setPalette(look);
    panel->setFrameShadow(chosen ? QFrame::Sunken : QFrame::Raised);
}

// Reads back what SetChosen stored; no other state records which panel is chosen.
bool TFeedbackForm::Chosen(const QFrame* panel) const {
    return panel->palette().color(QPalette::Window) == palette().color(QPalette::Highlight);
}

// Like chooses Panel4 and clears Panel5, so at most one panel is chosen; clicking a chosen panel
// again leaves it chosen.
void TFeedbackForm::Image1Click() {
    if (!Chosen(Panel4))
        SetChosen(Panel4, true);
    if (Chosen(Panel5))
        SetChosen(Panel5, false);
}

// Same as Image1Click, with the two panels swapped.
void TFeedbackForm::Image2Click() {
    if (!Chosen(Panel5))
        SetChosen(Panel5, true);
    if (Chosen(Panel4))
        SetChosen(Panel4, false);
}

// A left-button release on a panel or its icon chooses that panel and is consumed; while sending,
// such releases go on to QDialog unhandled, so the choice cannot change during a post.
bool TFeedbackForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !Sending()) {
        if (watched == Panel4 || watched == Image1) {
            Image1Click();
            return true;
        }
        if (watched == Panel5 || watched == Image2) {
            Image2Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFeedbackForm::KeepMemoWithinLimit(int position, int added) {
    // characterCount includes the document's closing paragraph separator, hence the -1.
    const int excess = Memo1->document()->characterCount() - 1 - MaxFeedbackLength;
    // Only an insertion can push the text over the limit; removals, and text at or under the
    // limit, are left alone.
    if (excess <= 0 || added <= 0)
        return;
    // Like a typed or pasted text that meets the limit: the end of what came in is dropped.
    QTextCursor cut(Memo1->document());
    const int end = position + added;
    // Example with a limit of 10: 8 characters held and 5 pasted at position 8 give an excess of
    // 3, so 10 to 13 is cut. max keeps the cut inside the new text when the excess is larger.
    cut.setPosition(std::max(position, end - excess));
    cut.setPosition(end, QTextCursor::KeepAnchor);
    // This removal fires contentsChange again with nothing added, which returns at once.
    cut.removeSelectedText();
}

bool TFeedbackForm::ValidEmail(const QString& address) {
    static const QRegularExpression email(
        QStringLiteral("^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$"));
    return email.match(address).hasMatch();
}

void TFeedbackForm::BitBtn1Click() {
    if (Sending())
        return;
    QString feedback;
    // The chosen panel's line comes first and ends in a lone CR; with no panel chosen, only the
    // memo text is sent.
    if (Chosen(Panel4))
        feedback = QStringLiteral("I like it!\r");
    if (Chosen(Panel5))
        feedback = QStringLiteral("I dislike it!\r");
    // The lines go as a Windows text box gives them, CR LF between them.
    feedback += Memo1->toPlainText().trimmed().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // Empty only when no panel is chosen and the memo holds nothing but whitespace; a beep is the
    // only answer.
    if (feedback.isEmpty()) {
        shell_.Beep();
        return;
    }
    const QString email = Edit1->text().trimmed();
    // An empty e-mail is allowed and is simply left out of the fields.
    if (!email.isEmpty() && !ValidEmail(email)) {
        dialogs_.MessageBox(QStringLiteral("Invalid e-mail address!"), QStringLiteral("Failure"),
                            Dialogs::Icon::Error);
        return;
    }
    QStringList fields{QStringLiteral("cmd=feedback"), QStringLiteral("appname=") + identity_.AppTitle,
                       QStringLiteral("version=") + identity_.VersionText,
                       QStringLiteral("feedback=") + feedback};
    if (!email.isEmpty())
        fields.append(QStringLiteral("email=") + email);

    // What was entered stays as it is until the answer is in.
    SetInputEnabled(false);
    // Reset before the thread starts; the GUI thread reads them only after it sees sent_ set to
    // true.
    reply_.clear();
    failed_ = false;
    sent_.store(false, std::memory_order_relaxed);
    // fields is copied into the lambda, so it outlives this method. reply_ and failed_ are written
    // without a lock and made visible by the release store of sent_.
    sender_ = std::thread([this, fields] {
        try {
            reply_ = PostToMaker(QStringLiteral("/php/feedback.php"), fields, FeedbackTimeoutMs, &cancel_);
        } catch (const GipError&) {
            failed_ = true;
        }
        // This release pairs with the acquire load in SendWatchTimer, which publishes reply_ and
        // failed_ to the GUI thread.
        sent_.store(true, std::memory_order_release);
    });
    sendWatch_.start();
}

// Covers every input, both panels included, and shows a wait cursor over the dialog while the post
// runs.
void TFeedbackForm::SetInputEnabled(bool enabled) {
    for (QWidget* input :
         {static_cast<QWidget*>(Memo1), static_cast<QWidget*>(Edit1), static_cast<QWidget*>(BitBtn1),
          static_cast<QWidget*>(Panel4), static_cast<QWidget*>(Panel5)})
        input->setEnabled(enabled);
    if (enabled)
        unsetCursor();
    else
        setCursor(Qt::WaitCursor);
}

// Does nothing until the sender has stored sent_; the join after that returns almost at once,
// because that store is the thread's last act.
void TFeedbackForm::SendWatchTimer() {
    if (!sent_.load(std::memory_order_acquire))
        return;
    sendWatch_.stop();
    sender_.join();
    SetInputEnabled(true);
    // Delivered only when no GipError was raised and the trimmed reply is exactly OK; any other
    // reply counts as a failure.
    const bool delivered = !failed_ && reply_.trimmed() == QLatin1String("OK");
    if (delivered) {
        dialogs_.MessageBox(QStringLiteral("Your feedback is received.\r\rThank you!"),
                            QStringLiteral("Success"), Dialogs::Icon::Information);
        // close ends in deletion through WA_DeleteOnClose; after a failure the dialog stays open
        // with its inputs enabled again for another try.
        close();
    } else {
        dialogs_.MessageBox(
            QStringLiteral(
                "Something went wrong. Your feedback could not be delivered.\r\rPlease try again later."),
            QStringLiteral("Failure"), Dialogs::Icon::Error);
    }
}

// Refused while a post runs, so Escape cannot close, and then delete, the dialog while the sender
// thread still uses it.
void TFeedbackForm::reject() {
    if (!Sending())
        QDialog::reject();
}
