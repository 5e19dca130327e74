// The feedback form against a local stand-in of the maker's server: the toggle panels, what
// is sent and in which order, the e-mail rule, the two answers, the keys.
#include "app/AppForm.h"
#include "online/FeedbackForm.h"
#include "support/FakeDialogs.h"
#include "support/MakerServer.h"
#include "support/RecordingShell.h"
#include "support/TestEnvironment.h"
#include "support/TestFolders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Both texts are compared verbatim, including the pair of bare CRs that separate their two parts.
const QString Delivered = QStringLiteral("Your feedback is received.\r\rThank you!");
const QString NotDelivered =
    QStringLiteral("Something went wrong. Your feedback could not be delivered.\r\rPlease try again later.");

// The form is held by a QPointer, so when it deletes itself after a delivered answer the pointer
// turns null and the destructor's delete does nothing.
struct Form {
    FakeDialogs dialogs;
    RecordingShell shell;
    QPointer<TFeedbackForm> form =
        new TFeedbackForm({QStringLiteral("Gip Music Player"), QStringLiteral("QUENVIK - Gip Music Player"),
                           QStringLiteral("4.4")},
                          dialogs, shell);

    // Showing and activating the window lets focus and key clicks reach its widgets as they would
    // in use.
    Form() {
        form->show();
        QApplication::setActiveWindow(form);
    }
    ~Form() { delete form; }

    // Clicks the panels named by their first letters: "l" like, "d" dislike; capitals click
    // the panel's picture instead of the panel.
    void Choose(const QString& clicks) {
        for (const QChar click : clicks) {
            // Any letter other than l, L and d falls through to Image2, so "D" clicks the dislike
            // picture.
            QWidget* target = click == u'l'   ? static_cast<QWidget*>(form->Panel4)
                              : click == u'L' ? static_cast<QWidget*>(form->Image1)
                              : click == u'd' ? static_cast<QWidget*>(form->Panel5)
                                              : static_cast<QWidget*>(form->Image2);
            // The click lands at (3, 3), just inside the target's top-left corner, rather than at
            // its centre.
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(3, 3));
        }
    }
    // Clicks even a disabled button; the click then has no effect, which theFormWaitsForTheAnswer
    // relies on.
    void Send() { QTest::mouseClick(form->BitBtn1, Qt::LeftButton); }
};

// Waits until a message box has been shown.
#define WAIT_FOR_ANSWER(f) QTRY_VERIFY_WITH_TIMEOUT(!(f).dialogs.messages.isEmpty(), 20000)

} // namespace

class TestFeedback : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsEmpty() {
        Form f;
        TFeedbackForm& form = *f.form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Gip Music Player feedback"));
        QCOMPARE(form.size(), QSize(525, 326));
        // Returns the first label with non-empty text among the panel's children, skipping labels
        // whose text is empty.
        const auto caption = [](const QFrame* panel) {
            for (const QLabel* label : panel->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    return label->text();
            return QString();
        };
        QCOMPARE(caption(form.Panel4), QStringLiteral("I like it!"));
        QCOMPARE(caption(form.Panel5), QStringLiteral("I dislike it!"));
        QCOMPARE(form.Label1->text(), QStringLiteral("We would really appreciate your feedback."));
        QCOMPARE(form.Label2->text(), QStringLiteral("What did you like or dislike?"));
        QCOMPARE(form.Label3->text(), QStringLiteral("Include my e-mail:"));
        QCOMPARE(form.BitBtn1->text(), QStringLiteral("Send"));
        QVERIFY(form.BitBtn1->isDefault());
        QCOMPARE(form.Edit1->maxLength(), 100);
        // Neither panel starts chosen, and an unchosen panel is raised and uses the form's button
        // colour as its background.
        QVERIFY(!form.Chosen(form.Panel4) && !form.Chosen(form.Panel5));
        QCOMPARE(form.Panel4->frameShadow(), QFrame::Raised);
        QCOMPARE(form.Panel4->palette().color(QPalette::Window), form.palette().color(QPalette::Button));
    }

    // At most one panel is chosen; only choosing the other takes a choice back.
    void thePanelsToggle_data() {
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<bool>("like");
        QTest::addColumn<bool>("dislike");
        // Clicking a chosen panel again keeps it chosen, and clicking the picture counts the same
        // as clicking its panel.
        QTest::newRow("like") << "l" << true << false;
        QTest::newRow("like by its picture") << "L" << true << false;
        QTest::newRow("like twice") << "ll" << true << false;
        QTest::newRow("like, then dislike") << "lD" << false << true;
        QTest::newRow("dislike, then like") << "dl" << true << false;
        QTest::newRow("dislike twice") << "Dd" << false << true;
    }
    void thePanelsToggle() {
        QFETCH(QString, clicks);
        QFETCH(bool, like);
        QFETCH(bool, dislike);
        Form f;
        f.Choose(clicks);
        TFeedbackForm& form = *f.form;
        QCOMPARE(form.Chosen(form.Panel4), like);
        QCOMPARE(form.Chosen(form.Panel5), dislike);
        // The chosen panel must look sunken with highlighted text while the other is raised with
        // normal text, so choosing one resets the look of the other.
        QFrame* chosen = like ? form.Panel4 : form.Panel5;
        QFrame* other = like ? form.Panel5 : form.Panel4;
        QCOMPARE(chosen->frameShadow(), QFrame::Sunken);
        QCOMPARE(chosen->palette().color(QPalette::WindowText),
                 form.palette().color(QPalette::HighlightedText));
        QCOMPARE(other->frameShadow(), QFrame::Raised);
        QCOMPARE(other->palette().color(QPalette::WindowText), form.palette().color(QPalette::WindowText));
    }

    void sendsTheFeedback_data() {
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QByteArray>("body");
        // Every body opens with these fields in this order, percent-encoded; an email field
        // follows feedback only when an address was entered.
        const QByteArray start =
            "cmd=feedback&appname=QUENVIK%20-%20Gip%20Music%20Player&version=4.4&feedback=";
        QTest::newRow("like, no text") << "l"
                                       << ""
                                       << "" << start + "I%20like%20it%21%0D";
        // Blanks and line breaks are trimmed from both ends of the text before it is sent.
        QTest::newRow("text only, trimmed") << ""
                                            << " \n Great player\t\n\n"
                                            << "" << start + "Great%20player";
        // Only the last chosen panel counts, and the newline typed in the text goes out as CR LF,
        // giving %0D%0A.
        QTest::newRow("like, then dislike, two lines")
            << "ld"
            << "Too loud\nfix it"
            << "" << start + "I%20dislike%20it%21%0DToo%20loud%0D%0Afix%20it";
        // The address is trimmed but keeps its letter case.
        QTest::newRow("dislike and an address with blanks around it")
            << "d"
            << ""
            << "  Someone@Example.COM " << start + "I%20dislike%20it%21%0D&email=Someone%40Example.COM";
        // Characters such as & and + inside a value are percent-encoded, so they cannot split or
        // add fields.
        QTest::newRow("text and an address")
            << ""
            << "Nice & small"
            << "a.b+c_d-e@mail-host.co.uk"
            << start + "Nice%20%26%20small&email=a.b%2Bc_d-e%40mail-host.co.uk";
    }
    void sendsTheFeedback() {
        QFETCH(QString, clicks);
        QFETCH(QString, text);
        QFETCH(QString, email);
        QFETCH(QByteArray, body);
        MakerServer server;
        server.SetReply("OK\r\n");
        Form f;
        f.Choose(clicks);
        f.form->Memo1->setPlainText(text);
        f.form->Edit1->setText(email);
        f.Send();
        WAIT_FOR_ANSWER(f);
        const QList<MakerServer::Request> requests = server.Requests();
        // One Send gives exactly one request, to the feedback script's path.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().path, QByteArray("/php/feedback.php"));
        QCOMPARE(requests.first().body, body);
        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.dialogs.messages.first().text, Delivered);
        QCOMPARE(f.dialogs.messages.first().caption, QStringLiteral("Success"));
        QCOMPARE(f.dialogs.messages.first().icon, Dialogs::Icon::Information);
        // After a delivered answer the form closes and deletes itself, which the QPointer shows by
        // turning null.
        QTRY_VERIFY(f.form.isNull());
    }

    // An address passes only with a name, one at sign, no blank inside, a dot after the at sign
    // but not right after it, an end that is neither a dot nor a hyphen, and ASCII letters only;
    // blanks around it are trimmed first.
    void theAddressMustLookLikeOne_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "me@example.org" << true;
        QTest::newRow("blanks around") << "  me@example.org\t" << true;
        QTest::newRow("upper case") << "ME.Too+X@EXAMPLE.ORG" << true;
        QTest::newRow("digits after the dot") << "me@host.42" << true;
        QTest::newRow("no dot after the at sign") << "me@localhost" << false;
        QTest::newRow("ends in a dot") << "me@example.org." << false;
        QTest::newRow("ends in a hyphen") << "me@example.org-" << false;
        QTest::newRow("no name") << "@example.org" << false;
        QTest::newRow("two at signs") << "me@you@example.org" << false;
        QTest::newRow("a blank inside") << "me and you@example.org" << false;
        QTest::newRow("dot right after the at sign") << "me@.org" << false;
        QTest::newRow("a letter beyond ASCII") << "m\u00e9@example.org" << false;
    }
    void theAddressMustLookLikeOne() {
        QFETCH(QString, email);
        QFETCH(bool, accepted);
        MakerServer server;
        server.SetReply("OK");
        Form f;
        f.form->Memo1->setPlainText(QStringLiteral("hello"));
        f.form->Edit1->setText(email);
        f.Send();
        if (accepted) {
            WAIT_FOR_ANSWER(f);
            // Fields gives the decoded fields of the body; the email field comes last and holds
            // the trimmed address.
            QCOMPARE(MakerServer::Fields(server.Requests().value(0).body).last(),
                     QStringLiteral("email=") + email.trimmed());
            QCOMPARE(f.dialogs.messages.first().caption, QStringLiteral("Success"));
        } else {
            // A refused address gives a single error box before any request is made, and the form
            // stays open and idle.
            QCOMPARE(f.dialogs.messages.size(), 1);
            QCOMPARE(f.dialogs.messages.first().text, QStringLiteral("Invalid e-mail address!"));
            QCOMPARE(f.dialogs.messages.first().caption, QStringLiteral("Failure"));
            QCOMPARE(f.dialogs.messages.first().icon, Dialogs::Icon::Error);
            QVERIFY(!f.form->Sending());
            QVERIFY(f.form->isVisible());
            // The pause gives any request sent in spite of the refusal time to reach the server
            // and be counted.
            QTest::qWait(100);
            QCOMPARE(server.Arrived(), 0);
        }
    }

    // A text made only of blanks and line breaks, with no panel chosen, is nothing to say: the
    // shell records a single beep, no box appears and nothing is sent, even though the address is
    // valid.
    void nothingToSayOnlyBeeps() {
        MakerServer server;
        Form f;
        f.form->Memo1->setPlainText(QStringLiteral(" \n\t\n "));
        f.form->Edit1->setText(QStringLiteral("me@example.org"));
        f.Send();
        QCOMPARE(f.shell.calls, QStringList{QStringLiteral("beep")});
        QVERIFY(f.dialogs.messages.isEmpty());
        QVERIFY(!f.form->Sending());
        QTest::qWait(100);
        QCOMPARE(server.Arrived(), 0);
    }

    // Delivered is a reply of OK, blanks and line breaks around it aside.
    void theReplyDecidesWhetherItArrived_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("delivered");
        // Only an upper-case OK counts as delivered, with blanks and line breaks around it
        // ignored; lower case, more text after it or an empty reply count as failure.
        QTest::newRow("OK CR LF") << QByteArray("OK\r\n") << true;
        QTest::newRow("OK") << QByteArray("OK") << true;
        QTest::newRow("OK with blanks") << QByteArray(" OK \n") << true;
        QTest::newRow("ok") << QByteArray("ok") << false;
        QTest::newRow("OK and more") << QByteArray("OK\r\nbut") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void theReplyDecidesWhetherItArrived() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, delivered);
        MakerServer server;
        server.SetReply(reply);
        Form f;
        f.Choose(QStringLiteral("l"));
        f.form->Memo1->setPlainText(QStringLiteral("hello"));
        f.Send();
        WAIT_FOR_ANSWER(f);
        QCOMPARE(f.dialogs.messages.first().text, delivered ? Delivered : NotDelivered);
        QCOMPARE(f.dialogs.messages.first().icon,
                 delivered ? Dialogs::Icon::Information : Dialogs::Icon::Error);
        if (delivered) {
            QTRY_VERIFY(f.form.isNull());
            return;
        }
        // Still open with everything entered, and Send can be tried again.
        QTest::qWait(100);
        // After a failure the form keeps the text, the chosen panel and an enabled Send.
        QVERIFY(f.form && f.form->isVisible());
        QCOMPARE(f.form->Memo1->toPlainText(), QStringLiteral("hello"));
        QVERIFY(f.form->Chosen(f.form->Panel4));
        QVERIFY(f.form->BitBtn1->isEnabled());
        // With the reply changed to OK, a second Send delivers, which shows that a failed attempt
        // leaves the form ready to try again.
        server.SetReply("OK");
        f.Send();
        QTRY_COMPARE_WITH_TIMEOUT(f.dialogs.messages.size(), 2, 20000);
        QCOMPARE(f.dialogs.messages.last().text, Delivered);
        QTRY_VERIFY(f.form.isNull());
    }

    void noServerIsAFailure() {
        // The host is copied while a server runs and put back after it is gone, so the form sends
        // to a host where nothing answers any more.
        QByteArray nobody;
        {
            MakerServer gone;
            nobody = qgetenv("GIP_SERVER_HOST");
        }
        qputenv("GIP_SERVER_HOST", nobody);
        Form f;
        f.form->Memo1->setPlainText(QStringLiteral("hello"));
        f.Send();
        WAIT_FOR_ANSWER(f);
        // Unset once the answer is in, so later tests do not inherit the host that no longer
        // answers.
        qunsetenv("GIP_SERVER_HOST");
        QCOMPARE(f.dialogs.messages.first().text, NotDelivered);
        QCOMPARE(f.dialogs.messages.first().caption, QStringLiteral("Failure"));
        // After a failed delivery the form is still open.
        QVERIFY(f.form);
    }

    // While the answer is awaited the form stays as it is: closing waits for the answer.
    void theFormWaitsForTheAnswer() {
        MakerServer server;
        server.SetReply("OK");
        // While held the server does not answer, so the form stays in its sending state for the
        // checks below.
        server.Hold(true);
        Form f;
        f.form->Memo1->setPlainText(QStringLiteral("hello"));
        f.Send();
        QTRY_COMPARE_WITH_TIMEOUT(server.Arrived(), 1, 15000);
        QVERIFY(f.form->Sending());
        QVERIFY(!f.form->Memo1->isEnabled() && !f.form->BitBtn1->isEnabled());
        // close(), Escape and a click on the disabled Send are all tried; none of them closes the
        // form or sends again.
        f.form->close();
        QTest::keyClick(f.form, Qt::Key_Escape);
        f.Send(); // disabled
        QVERIFY(f.form && f.form->isVisible());
        server.Hold(false);
        WAIT_FOR_ANSWER(f);
        QCOMPARE(f.dialogs.messages.size(), 1);
        // The extra Send added no request.
        QCOMPARE(server.Requests().size(), 1);
        QTRY_VERIFY(f.form.isNull());
    }

    // Ending the program while the answer is awaited does not wait out the timeouts.
    void endingDuringASendIsQuick() {
        MakerServer server;
        // The held request is never answered, so deleting the form must give it up within 4
        // seconds instead of waiting for network timeouts.
        server.Hold(true);
        Form f;
        f.form->Memo1->setPlainText(QStringLiteral("hello"));
        f.Send();
        QTRY_COMPARE_WITH_TIMEOUT(server.Arrived(), 1, 15000);
        QElapsedTimer clock;
        clock.start();
        delete f.form;
        // The elapsed milliseconds are printed if the check fails.
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    }

    void escapeClosesWithoutSending_data() {
        QTest::addColumn<QString>("focus");
        // Escape is tried with focus in each of the three controls; each time the form closes and
        // nothing is sent.
        QTest::newRow("text") << "Memo1";
        QTest::newRow("address") << "Edit1";
        QTest::newRow("Send") << "BitBtn1";
    }
    void escapeClosesWithoutSending() {
        QFETCH(QString, focus);
        MakerServer server;
        Form f;
        f.form->Memo1->setPlainText(QStringLiteral("hello"));
        auto* widget = f.form->findChild<QWidget*>(focus);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_Escape);
        QTRY_VERIFY(f.form.isNull());
        QTest::qWait(100);
        QCOMPARE(server.Arrived(), 0);
    }

    // Enter sends, except in the text box, where it starts a new line.
    void enterSendsOutsideTheText() {
        MakerServer server;
        server.SetReply("OK");
        Form f;
        f.form->Memo1->setFocus();
        QTest::keyClicks(f.form->Memo1, QStringLiteral("one"));
        // Return in the text box adds a newline and does not send.
        QTest::keyClick(f.form->Memo1, Qt::Key_Return);
        QTest::keyClicks(f.form->Memo1, QStringLiteral("two"));
        QCOMPARE(f.form->Memo1->toPlainText(), QStringLiteral("one\ntwo"));
        QVERIFY(!f.form->Sending());
        f.form->Edit1->setFocus();
        // Return in the address field sends through the default button; with no address there is
        // no email field, so feedback comes last, its newline sent as CR LF.
        QTest::keyClick(f.form->Edit1, Qt::Key_Return);
        WAIT_FOR_ANSWER(f);
        QCOMPARE(MakerServer::Fields(server.Requests().value(0).body).last(),
                 QStringLiteral("feedback=one\r\ntwo"));
    }

    // The text takes 10000 characters; what comes in beyond that is cut off its end.
    void theTextHasALimit() {
        Form f;
        QPlainTextEdit* memo = f.form->Memo1;
        memo->setPlainText(QStringLiteral("ab"));
        QTextCursor cursor(memo->document());
        cursor.setPosition(1);
        // 10005 characters go in between "a" and "b"; the box keeps 10000 by cutting the end of
        // the inserted run, leaving 1 + 9998 + 1, so both "a" and "b" survive.
        cursor.insertText(QString(10005, QLatin1Char('x')));
        const QString text = memo->toPlainText();
        QCOMPARE(text.size(), 10000);
        QVERIFY(text.startsWith(QStringLiteral("ax")));
        QVERIFY(text.endsWith(QStringLiteral("xb")));
    }

    // The tray menu's "Send Feedback..." opens a new form each time, modal.
    void theMenuOpensTheForm() {
        QTemporaryDir program;
        QTemporaryDir userData;
        InstallProgramCopy(program.path());
        FakeDialogs dialogs;
        RecordingShell shell;
        // The app starts from temporary program and user data folders and reports through the fake
        // dialogs and recording shell.
        StartupEnvironment environment =
            TestStartupEnvironment(program.path(), userData.path(), dialogs, &shell);
        TAppForm app(environment);
        app.Menu.SendFeedback1->trigger();
        // The form is created as a child of the app form, so findChild can find it.
        QPointer<TFeedbackForm> form = app.findChild<TFeedbackForm*>();
        QVERIFY(form);
        QVERIFY(form->isVisible());
        QCOMPARE(form->windowModality(), Qt::ApplicationModal);
        QCOMPARE(form->windowTitle(), QStringLiteral("Gip Music Player feedback"));
        form->close();
        // Closing the form also deletes it.
        QTRY_VERIFY(form.isNull());
    }
};

QTEST_MAIN(TestFeedback)
#include "tst_feedback.moc"
