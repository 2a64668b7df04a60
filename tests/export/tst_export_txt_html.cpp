// The export batch model (folders, rows, types, audio, cancel, what it
// leaves of the projects) and the text and HTML exporters it drives, on real
// project databases.

#include "common/ProjectDbAccess.h"
#include "common/TestUtil.h"
#include "export/ExportHandlingItemModel.h"
#include "export/ExportHtml.h"
#include "export/ExportTxt.h"
#include "projects/ConversationsItemModel.h"
#include "projects/JsonFile.h"
#include "projects/ProjectsItemModel.h"
#include "projects/RecentProjectsDb.h"
#include "storage/VoskProDb.h"
#include "util/FileUtil.h"

#include <QAbstractItemModelTester>
#include <QDate>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kCopyChildVar[] = "KALVINOR_COPY_OF";

const char kSpeakerInjection[] = "<script>alert(\"spk\")</script> & co";
const char kCommentInjection[] = "<img src=x onerror=alert(1)>";
const char kReplyInjection[] = "</div><h1>big</h1>\nsecond line";

QString url(const QString &path)
{
    return QUrl::fromLocalFile(path).toString();
}

qint64 addSeg(VoskProDb &db, const QString &html, float start, qint64 spkId, int device)
{
    VoskProSeg seg;
    seg.html = html;
    seg.start = start;
    seg.end = start + 1;
    seg.spkId = spkId;
    seg.device = device;
    return db.addSeg(seg, QStringLiteral("[]"), 0);
}

// Two segments (speaker 1 "Alice" on another source, the unnamed speaker 2
// on the microphone), a highlight on the first and a comment with one reply
// on the second.
void fillTalk(VoskProDb &db, const QString &dataPath, const QString &speaker1 = QStringLiteral("Alice"),
              const QString &comment = QStringLiteral("Start\nnow"), const QString &reply = QStringLiteral("Agreed"))
{
    const qint64 s1 = addSeg(db, QStringLiteral("Good morning everyone"), 1.5f, 1, 2);
    const qint64 s2 = addSeg(db, QStringLiteral("Thanks.<br/>Let us begin"), 3723.25f, 2, 1);
    db.addCItem(s1, QStringLiteral("morning"), 1);
    const qint64 c = db.addCItem(s2, comment, 2).value(QStringLiteral("id")).toLongLong();
    QVERIFY(db.addComment(c, reply));
    auto raw = TestUtil::openRaw(dataPath);
    QVERIFY(raw);
    Sqlite3Query q("insert into speaker(id, name) values(1, ?)");
    q.bindText(speaker1);
    raw->run(q);
    TestUtil::exec(*raw, QStringLiteral("update comment set dt=1700000000"));
}

// The sequence of elements of a page, or a text saying where its tags do not
// nest.
QString structure(const QByteArray &page)
{
    static const QRegularExpression tag(QStringLiteral("<(/?)([A-Za-z][A-Za-z0-9]*)[^<>]*>"));
    static const QStringList voids { "meta", "br", "img", "link" };
    QStringList open;
    QStringList seen;
    auto it = tag.globalMatch(QString::fromUtf8(page));
    while (it.hasNext()) {
        const auto m = it.next();
        const QString name = m.captured(2).toLower();
        if (m.captured(1).isEmpty()) {
            seen << name;
            if (!voids.contains(name))
                open << name;
        } else if (open.isEmpty() || open.takeLast() != name) {
            return QStringLiteral("unbalanced </%1>").arg(name);
        }
    }
    return open.isEmpty() ? seen.join(' ') : QStringLiteral("unclosed ") + open.join(' ');
}

}

class TestExportTxtHtml : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    int m_n = 0;

    // A fresh folder for one case.
    QString caseDir()
    {
        const QString dir = m_tmp.filePath(QString::number(++m_n));
        QDir().mkpath(dir);
        return dir;
    }

    // A project folder with a manifest (without "name" when name is null) and
    // a database filled by fill.
    QString makeProject(const QString &root, const QString &folder, const QString &name,
                        const std::function<void(VoskProDb &, const QString &)> &fill = {})
    {
        const QString dir = QDir(root).absoluteFilePath(folder);
        QDir().mkpath(dir);
        QVariantMap manifest { { "lang", "en-s" }, { "srate", 0.5 }, { "created", 1 } };
        if (!name.isNull())
            manifest.insert(QStringLiteral("name"), name);
        writeJsonFile(QDir(dir).absoluteFilePath("manifest"), manifest);
        VoskProDb db;
        const QString data = QDir(dir).absoluteFilePath("data");
        if (db.open(data) && fill)
            fill(db, data);
        return url(dir);
    }

    // The local folder of a new project holding a short talk.
    QString talkProject()
    {
        return QUrl(makeProject(caseDir(), "p", "P", [](VoskProDb &db, const QString &data) { fillTalk(db, data); }))
            .toLocalFile();
    }

    std::unique_ptr<ExportHandlingItemModel> runBatch(const QString &saveRoot, const QVariantList &projects,
                                                      const QString &type, bool audio = false, bool hl = false)
    {
        auto m = std::make_unique<ExportHandlingItemModel>();
        new QAbstractItemModelTester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest, m.get());
        m->setSaveRootUrl(url(saveRoot));
        m->setProjectUrls(projects);
        m->setExportType(type);
        m->setWithAudio(audio);
        m->setWithHLCMMT(hl);
        m->init();
        return m;
    }

    static QVariantMap row(const ExportHandlingItemModel &m, int r)
    {
        return m.data(m.index(r, 0), BatchHandlingItemModel::DRole).toMap();
    }

    // Runs one exporter of type T on a project, with the given options,
    // into outDir; returns the exporter's error text (empty on success).
    template<typename T>
    QString exportOne(const QString &projectDir, const QString &outDir, bool time, bool speaker, bool hl,
                      QList<int> *progress = nullptr)
    {
        ExportHandlingItemModel m;
        m.setWithTime(time);
        m.setWithSpeaker(speaker);
        m.setWithHLCMMT(hl);
        auto *e = new T(QDir(outDir), projectDir, &m);
        // Received in this thread, as the batch model receives them.
        QObject receiver;
        int finished = 0;
        QList<int> values;
        connect(e, &IExportHandling::finished, &receiver, [&] { ++finished; });
        connect(e, &IExportHandling::progress, &receiver, [&](int v) { values << v; });
        e->start();
        if (!QTest::qWaitFor([&] { return finished > 0; }, 20000))
            return QStringLiteral("no finished()");
        e->stop();
        QCoreApplication::processEvents();
        if (finished != 1)
            return QStringLiteral("finished() %1 times").arg(finished);
        if (progress)
            *progress += values;
        return e->hasErr ? e->err : QString();
    }

    // An export in a process of its own, holding its private copy of data
    // until its standard input ends.
    static bool startCopyHolder(QProcess &p, const QString &data)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kCopyChildVar, data);
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), QStringList());
        return p.waitForReadyRead(30000) && p.readAll() == "ready\n";
    }

public:
    // The body of that process.
    static void initMain()
    {
        const QString data = qEnvironmentVariable(kCopyChildVar);
        if (data.isEmpty())
            return;
        bool ok = false;
        {
            VoskProDb db;
            ok = db.openSnapshot(data) && !db.loadSegs(-1).isEmpty();
            std::fputs(ok ? "ready\n" : "failed\n", stdout);
            std::fflush(stdout);
            for (char c; std::fread(&c, 1, 1, stdin) == 1;) {
            }
        }
        std::exit(ok ? 0 : 1);
    }

private slots:
    void initTestCase()
    {
        TestUtil::requireSandboxedHome();
        qputenv("TZ", "UTC");
        tzset();
        QVERIFY(m_tmp.isValid());
    }

    void folders()
    {
        const QString root = caseDir();
        const QString projects = caseDir();
        const QVariantList urls { makeProject(projects, "a", "Meeting"), makeProject(projects, "b", "Meeting"),
                                  makeProject(projects, "c", QString()), url(projects + "/missing"),
                                  makeProject(projects, "d", "Highlights_and_Comments"),
                                  makeProject(projects, "e", "a:b?") };
        auto first = runBatch(root, urls, "Text Files(*.txt)");
        QTRY_VERIFY(first->totalFinished());
        auto second = runBatch(root, {}, "Text Files(*.txt)");
        auto third = runBatch(root, { urls.first() }, "Text Files(*.txt)");
        QTRY_VERIFY(third->totalFinished());

        const QString dated = "Export-" + QDate::currentDate().toString("yyyyMMdd");
        QCOMPARE(first->exportDirUrl(), url(root + "/" + dated));
        // An empty list makes no folder, no rows, and is done at once.
        QVERIFY(second->totalFinished());
        QCOMPARE(second->rowCount(), 0);
        QCOMPARE(third->exportDirUrl(), url(root + "/" + dated + "(1)"));

        QCOMPARE(first->total(), 6);
        QCOMPARE(first->finished(), 6);
        const auto row = [&](int r) { return first->data(first->index(r, 0), BatchHandlingItemModel::DRole).toMap(); };
        QCOMPARE(row(0).value("name").toString(), QStringLiteral("Project: Meeting"));
        QCOMPARE(row(2).value("name").toString(), QStringLiteral("Project: "));
        // A missing manifest fails its row only.
        QCOMPARE(row(3).value("status").toInt(), -1);
        QCOMPARE(row(3).value("err").toString(), QStringLiteral("Read manifest failed."));
        QCOMPARE(row(3).value("name").toString(), urls.at(3).toString());
        for (int r : { 0, 1, 2, 4, 5 })
            QCOMPARE(row(r).value("status").toInt(), 1);

        // Each project's document is named after its folder; the highlights
        // document keeps its own name.
        QCOMPARE(TestUtil::fileTree(root + "/" + dated),
                 QStringList({ "Highlights_and_Comments(1)", "Highlights_and_Comments(1)/Highlights_and_Comments(1).txt",
                               "Meeting", "Meeting(1)", "Meeting(1)/Meeting(1).txt", "Meeting/Meeting.txt", "a%3ab%3f",
                               "a%3ab%3f/a%3ab%3f.txt", "c", "c/c.txt" }));
    }

    void exportType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("err");
        QTest::newRow("txt") << "Text Files(*.txt)" << "P.txt" << "";
        QTest::newRow("upper case") << "Text Files(*.TXT)" << "P.txt" << "";
        QTest::newRow("html") << "HTML Files(*.html)" << "P.html" << "";
        QTest::newRow("unknown") << "Rich Text(*.rtf)" << "" << "Invalid export type.";
        QTest::newRow("empty") << "" << "" << "Invalid export type.";
    }

    void exportType()
    {
        QFETCH(QString, type);
        QFETCH(QString, file);
        QFETCH(QString, err);
        const QString root = caseDir();
        auto m = runBatch(root, { makeProject(caseDir(), "p", "P") }, type);
        QTRY_VERIFY(m->totalFinished());
        const QVariantMap d = m->data(m->index(0, 0), BatchHandlingItemModel::DRole).toMap();
        QCOMPARE(d.value("err").toString(), err);
        QCOMPARE(d.value("status").toInt(), err.isEmpty() ? 1 : -1);
        const QString itemDir = QUrl(m->exportDirUrl()).toLocalFile() + "/P";
        QCOMPARE(TestUtil::fileTree(itemDir), file.isEmpty() ? QStringList() : QStringList { file });
        // A row that cannot be exported leaves no folder of its own.
        QCOMPARE(QFileInfo::exists(itemDir), err.isEmpty());
    }

    // Every type the page offers is one that can be written.
    void offeredTypes()
    {
        const QStringList labels = ExportHandlingItemModel::exportTypes();
        QVERIFY(labels.contains("Text Files(*.txt)") && labels.contains("HTML Files(*.html)"));
        const QString project = makeProject(caseDir(), "q", "Q");
        for (const QString &label : labels) {
            auto t = runBatch(caseDir(), { project }, label);
            QTRY_VERIFY(t->totalFinished());
            QCOMPARE(t->data(t->index(0, 0), BatchHandlingItemModel::DRole).toMap().value("status").toInt(), 1);
        }
    }

    void audio_data()
    {
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("withData");
        QTest::addColumn<QString>("wav");
        QTest::addColumn<bool>("copied");
        QTest::newRow("asked") << true << true << "file" << true;
        QTest::newRow("not asked") << false << true << "file" << false;
        QTest::newRow("failed row") << true << false << "file" << false;
        QTest::newRow("nothing recorded") << true << true << "" << false;
        QTest::newRow("unreadable") << true << true << "folder" << false;
        QTest::newRow("full disk") << true << true << "full disk" << false;
    }

    // A project without its database fails its row and is not given one; an
    // audio copy that fails fails its row too.
    void audio()
    {
        QFETCH(bool, asked);
        QFETCH(bool, withData);
        QFETCH(QString, wav);
        QFETCH(bool, copied);
        const QString projects = caseDir();
        const QString project = QUrl(makeProject(projects, "p", "P")).toLocalFile();
        if (wav == "file" || wav == "full disk")
            QVERIFY(TestUtil::writeFile(project + "/data.wav", QByteArray(3 << 20, 'w')));
        else if (wav == "folder")
            QVERIFY(QDir().mkpath(project + "/data.wav"));
        if (!withData)
            QVERIFY(QFile::remove(project + "/data"));
        // Room for the document and half the recording.
        std::unique_ptr<TestUtil::FileSizeLimit> disk;
        if (wav == "full disk")
            disk = std::make_unique<TestUtil::FileSizeLimit>(3 << 19);
        auto m = runBatch(caseDir(), { url(project) }, "Text Files(*.txt)", asked);
        QTRY_VERIFY(m->totalFinished());
        disk.reset();
        const QString itemDir = QUrl(m->exportDirUrl()).toLocalFile() + "/P";
        QCOMPARE(QFileInfo::exists(itemDir + "/audio.wav"), copied);
        if (copied)
            QCOMPARE(QFileInfo(itemDir + "/audio.wav").size(), qint64(3 << 20));
        const QVariantMap d = row(*m, 0);
        const bool failed = !withData || wav == "folder" || wav == "full disk";
        QCOMPARE(d.value("err").toString().startsWith("Copy audio failed. "), wav == "folder" || wav == "full disk");
        QCOMPARE(d.value("status").toInt(), failed ? -1 : 1);
        // The cause, as the system gives it.
        if (wav == "full disk")
            QCOMPARE(d.value("err").toString(), "Copy audio failed. " + QString::fromLocal8Bit(std::strerror(EFBIG)));
        // A failed export leaves nothing of itself, not even the dated folder.
        QCOMPARE(QFileInfo::exists(QUrl(m->exportDirUrl()).toLocalFile()), !failed);
        if (!withData) {
            QCOMPARE(d.value("err").toString(), QString(project + "/data not exists."));
            QVERIFY(!QFileInfo::exists(project + "/data"));
        }
    }

    void unwritableFolder()
    {
        // Under a regular file no folder can be made, not even by root.
        const QString blocker = caseDir() + "/file";
        QVERIFY(TestUtil::writeFile(blocker, "x"));
        const QString projects = caseDir();
        auto m = runBatch(blocker, { makeProject(projects, "a", "A"), makeProject(projects, "b", "B") },
                          "Text Files(*.txt)");
        QVERIFY(m->totalFinished());
        for (int r = 0; r < 2; ++r) {
            const QVariantMap d = m->data(m->index(r, 0), BatchHandlingItemModel::DRole).toMap();
            QCOMPARE(d.value("status").toInt(), -1);
            QVERIFY2(d.value("err").toString().startsWith("Create folder failed. "), qPrintable(d.value("err").toString()));
        }

        // Without a folder chosen nothing lands in the working directory.
        const QStringList before = QDir::current().entryList();
        auto none = runBatch(QString(), { makeProject(projects, "n", "N") }, "Text Files(*.txt)");
        QCOMPARE(none->data(none->index(0, 0), BatchHandlingItemModel::DRole).toMap().value("status").toInt(), -1);
        QCOMPARE(QDir::current().entryList(), before);

        // An unwritable document and a full disk fail the row as well.
        const QString project = QUrl(makeProject(projects, "c", "C", [](VoskProDb &db, const QString &) {
                                         addSeg(db, "text", 0, 1, 2);
                                     })).toLocalFile();
        QCOMPARE(exportOne<ExportTxt>(project, blocker + "/out", false, false, false).left(19),
                 QStringLiteral("Create file failed."));
        const QString full = caseDir() + "/full";
        QDir().mkpath(full);
        QVERIFY(QFile::link("/dev/full", full + "/full.html"));
        QCOMPARE(exportOne<ExportHtml>(project, full, false, false, false),
                 QStringLiteral("Create file failed. No space left on device"));
    }

    void cancel_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("txt") << "Text Files(*.txt)";
        QTest::newRow("html") << "HTML Files(*.html)";
        QTest::newRow("docx") << "Doc Files(*.docx)";
    }

    // Nothing of a canceled export is left, so none of its rows is done, not
    // even one that was done before the cancel.
    void cancel()
    {
        QFETCH(QString, type);
        const QString projects = caseDir();
        QVariantList urls { makeProject(projects, "small", "Small") };
        for (int p = 0; p < 3; ++p) {
            urls << makeProject(projects, QString::number(p), QStringLiteral("P%1").arg(p), [](VoskProDb &, const QString &data) {
                auto raw = TestUtil::openRaw(data);
                TestUtil::exec(*raw, "insert into vres(start, end, html, spk_id, item_id, device)"
                                     " with recursive n(i) as (select 0 union all select i + 1 from n where i < 20000)"
                                     " select i, i + 1, 'segment ' || i, 1, 0, 2 from n");
            });
        }
        const QString root = caseDir();
        auto m = runBatch(root, urls, type, true);
        const QString exportDir = QUrl(m->exportDirUrl()).toLocalFile();
        QVERIFY(QFileInfo(exportDir).isDir());
        QTRY_COMPARE(row(*m, 0).value("status").toInt(), 1);
        m->cancel();
        QVERIFY(m->isCanceled());
        QVERIFY(!QFileInfo::exists(exportDir));
        QTRY_VERIFY(m->totalFinished());
        QCoreApplication::processEvents();
        QVERIFY(!QFileInfo::exists(exportDir));
        for (int r = 0; r < m->rowCount(); ++r)
            QCOMPARE(row(*m, r).value("status").toInt(), -1);

        // A model destroyed while its exporters run waits for them.
        auto running = runBatch(caseDir(), urls, "Text Files(*.txt)");
        running.reset();
    }

    void segmentTime_data()
    {
        QTest::addColumn<float>("start");
        QTest::addColumn<QString>("shown");
        QTest::newRow("8.03 s") << 8.03f << "00:00:08,030";
        QTest::newRow("0.251 s") << 0.251f << "00:00:00,251";
        QTest::newRow("1.5 s") << 1.5f << "00:00:01,500";
        QTest::newRow("hours") << 35999.121f << "09:59:59,121";
    }

    // A start stored as float seconds shows to the nearest millisecond, in
    // the conversation view and in an export.
    void segmentTime()
    {
        QFETCH(float, start);
        QFETCH(QString, shown);
        ConversationsItemModel view;
        VoskProSeg seg;
        seg.start = start;
        view.newResult(VoskSpeakerInfo(), seg);
        QCOMPARE(view.data(view.index(0, 0), view.roleNames().key("time")).toString(), shown);

        const QString project = QUrl(makeProject(caseDir(), "p", "P", [&](VoskProDb &db, const QString &) {
                                         addSeg(db, "x", start, 1, 2);
                                     })).toLocalFile();
        const QString out = caseDir();
        QCOMPARE(exportOne<ExportTxt>(project, out, true, false, false), QString());
        QCOMPARE(TestUtil::readFile(QDir(out).absoluteFilePath(QFileInfo(out).fileName() + ".txt")),
                 (shown + "\nx\n\n").toUtf8());
    }

    void projectUnchanged_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("state");
        for (const QString &type : ExportHandlingItemModel::exportTypes()) {
            for (const char *state : { "closed", "open in the program", "read-only", "empty data" })
                QTest::newRow(qPrintable(type + ", " + state)) << type << QString(state);
        }
    }

    // An export reads the project and writes none of its files: every file
    // keeps its content and no file comes or goes.
    void projectUnchanged()
    {
        QFETCH(QString, type);
        QFETCH(QString, state);
        const QString project = talkProject();
        QVERIFY(TestUtil::writeFile(project + "/data.wav", QByteArray(4096, 'w')));
        QVERIFY(TestUtil::writeFile(project + "/images/abc.png", "picture"));
        VoskProDb own;
        if (state == "open in the program") {
            QVERIFY(own.open(project + "/data"));
            addSeg(own, "late words", 9, 1, 2);
        } else if (state == "empty data") {
            QVERIFY(TestUtil::writeFile(project + "/data", QByteArray()));
        }
        const auto before = TestUtil::fileHashes(project);
        std::unique_ptr<TestUtil::WithoutRootRights> ordinary;
        if (state == "read-only") {
            for (const QString &rel : before.keys())
                QFile::setPermissions(project + "/" + rel, QFile::ReadOwner | QFile::ExeOwner);
            QFile::setPermissions(project, QFile::ReadOwner | QFile::ExeOwner);
            ordinary = std::make_unique<TestUtil::WithoutRootRights>();
        }

        auto m = runBatch(caseDir(), { url(project) }, type, true, true);
        QTRY_VERIFY_WITH_TIMEOUT(m->totalFinished(), 30000);
        ordinary.reset();
        QCOMPARE(row(*m, 0).value("err").toString(), QString());
        QCOMPARE(TestUtil::fileHashes(project), before);
        const QString doc = QUrl(m->exportDirUrl()).toLocalFile() + "/P/P.txt";
        if (state == "open in the program") {
            // The export saw what the open project has not yet carried into
            // its database, and the project's own connection goes on.
            QVERIFY(!type.contains("txt") || TestUtil::readFile(doc).contains("late words"));
            QVERIFY(addSeg(own, "more", 10, 1, 2) > 0);
            QCOMPARE(own.loadSegs(-1).size(), 4);
        }
    }

    void unreadableLogFailsTheExport_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("why");
        // Root reads a file of mode 000: the rights that let it are set aside.
        QTest::newRow("log of mode 000") << false << "Permission denied";
        QTest::newRow("log is a folder") << true << "is not a regular file.";
    }

    // The newest rows stand in the log until the program carries them into
    // the database: an export without them is no export.
    void unreadableLogFailsTheExport()
    {
        QFETCH(bool, folder);
        QFETCH(QString, why);
        const QString project = talkProject();
        VoskProDb own;
        QVERIFY(own.open(project + "/data"));
        addSeg(own, "late words", 9, 1, 2);
        const QString log = project + "/data-wal";
        QVERIFY(QFileInfo(log).size() > 0);
        if (folder)
            QVERIFY(QFile::rename(log, project + "/moved-wal") && QDir().mkdir(log));
        else
            QVERIFY(QFile::setPermissions(log, QFileDevice::Permissions()));
        const auto before = TestUtil::fileHashes(project);

        auto ordinary = std::make_unique<TestUtil::WithoutRootRights>();
        auto m = runBatch(caseDir(), { url(project) }, "Text Files(*.txt)");
        QTRY_VERIFY_WITH_TIMEOUT(m->totalFinished(), 30000);
        ordinary.reset();
        const QString err = row(*m, 0).value("err").toString();
        QCOMPARE(row(*m, 0).value("status").toInt(), -1);
        QVERIFY2(err.contains(log) && err.endsWith(why), qPrintable(err));
        QCOMPARE(TestUtil::fileHashes(project), before);
    }

    void killedExportsCopyGoes_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<bool>("othersCopies"); // another user's copies stand in the temporary folder
        QTest::newRow("next export") << false << false;
        QTest::newRow("next export, temporary folder full") << true << false;
        QTest::newRow("next export, another user's copies beside") << false << true;
    }

    // An export killed midway leaves its private copy of the database; the
    // next export removes it, but not the copy of an export still running.
    void killedExportsCopyGoes()
    {
        QFETCH(bool, full);
        QFETCH(bool, othersCopies);
        const QString project = talkProject();
        const QString othersFolder = QDir::temp().filePath("kalvinor_audio2text_win-copies");
        if (othersCopies)
            QVERIFY(QDir().mkdir(othersFolder) && ::chown(QFile::encodeName(othersFolder), 65534, 65534) == 0);
        const auto removeOthers = qScopeGuard([&] { QDir(othersFolder).removeRecursively(); });
        const QSet<QString> others = TestUtil::tempFiles(m_tmp.path());
        QProcess running, killed;
        QVERIFY(startCopyHolder(running, project + "/data"));
        const QSet<QString> runningCopy = TestUtil::tempFiles(m_tmp.path()) - others;
        QVERIFY(!runningCopy.isEmpty());
        QVERIFY(startCopyHolder(killed, project + "/data"));
        killed.kill();
        QVERIFY(killed.waitForFinished());
        QVERIFY(!(TestUtil::tempFiles(m_tmp.path()) - others - runningCopy).isEmpty());

        auto limit = full ? std::make_unique<TestUtil::FileSizeLimit>(4096) : nullptr;
        auto m = runBatch(caseDir(), { url(project) }, "Text Files(*.txt)");
        QTRY_VERIFY_WITH_TIMEOUT(m->totalFinished(), 30000);
        limit.reset();
        const QString err = row(*m, 0).value("err").toString();
        // The full folder is named: the one the copy went into.
        QVERIFY2(full ? err.contains(" into " + QDir::tempPath() + "/") && err.endsWith("File too large") : err.isEmpty(),
                 qPrintable(err));
        // The export's own copy goes as its thread ends, which may come after
        // the batch reports it finished.
        QTRY_COMPARE(TestUtil::tempFiles(m_tmp.path()) - others, runningCopy);

        running.closeWriteChannel();
        QVERIFY(running.waitForFinished() && running.exitCode() == 0);
        QCOMPARE(TestUtil::tempFiles(m_tmp.path()), others);
    }

    void fifoIsNoFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("list");
        QTest::addColumn<QString>("err");
        QTest::newRow("manifest, projects list") << "manifest" << true << "";
        QTest::newRow("manifest, export") << "manifest" << false << "Read manifest failed.";
        QTest::newRow("data.wav, export with audio") << "data.wav" << false << "Copy audio failed. ";
    }

    // A FIFO under a project file's name is no file to read: nothing waits
    // on it.
    void fifoIsNoFile()
    {
        QFETCH(QString, file);
        QFETCH(bool, list);
        QFETCH(QString, err);
        const QString project = QUrl(makeProject(caseDir(), "p", "P")).toLocalFile();
        QFile::remove(project + "/" + file);
        QCOMPARE(mkfifo(QFile::encodeName(project + "/" + file).constData(), 0600), 0);
        TestUtil::FifoWatch watch(project + "/" + file);
        if (list) {
            QVERIFY(RecentProjectsDb::instance().addProject(project) > 0);
            ProjectsItemModel projects;
            QVariantMap listed;
            for (int r = 0; r < projects.rowCount(); ++r) {
                const QVariantMap d = projects.data(projects.index(r, 0), ProjectsItemModel::DRole).toMap();
                if (d.value("path") == project)
                    listed = d;
            }
            QVERIFY(!listed.isEmpty() && !listed.contains("name"));
        } else {
            auto m = runBatch(caseDir(), { url(project) }, "Text Files(*.txt)", true);
            QTRY_VERIFY(m->totalFinished());
            QCOMPARE(row(*m, 0).value("status").toInt(), -1);
            QVERIFY2(row(*m, 0).value("err").toString().startsWith(err), qPrintable(row(*m, 0).value("err").toString()));
        }
        QVERIFY(!watch.released());
    }

    void linksRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("import");
        for (const QString file : { "data.wav", "data", "data-wal" }) {
            QTest::newRow(qPrintable(file + ", export with audio")) << file << false;
            QTest::newRow(qPrintable(file + ", import")) << file << true;
        }
    }

    // A project file that is a link, here to a private file of the user's,
    // is neither read nor copied: the export and the import fail and say why.
    void linksRefused()
    {
        QFETCH(QString, file);
        QFETCH(bool, import);
        const QString project = talkProject();
        QVERIFY(TestUtil::writeFile(project + "/data.wav", QByteArray(4096, 'w')));
        const QString secret = QDir::home().filePath(QStringLiteral(".private%1/").arg(++m_n) + file);
        QDir().mkpath(QFileInfo(secret).path());
        // For the database, another project's; else a private key.
        if (file == "data")
            QVERIFY(QFile::rename(project + "/data", secret));
        else
            QVERIFY(TestUtil::writeFile(secret, "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n"));
        QFile::remove(project + "/" + file);
        QVERIFY(QFile::link(secret, project + "/" + file));
        const auto before = TestUtil::fileHashes(QFileInfo(secret).path());

        QString err;
        const QString saveRoot = caseDir();
        if (import) {
            ProjectsItemModel projects;
            QVERIFY(!projects.importProject(url(project)));
            err = projects.lastErr();
        } else {
            auto m = runBatch(saveRoot, { url(project) }, "Text Files(*.txt)", true);
            QTRY_VERIFY(m->totalFinished());
            QCOMPARE(row(*m, 0).value("status").toInt(), -1);
            err = row(*m, 0).value("err").toString();
        }
        QVERIFY2(err.contains(QDir::toNativeSeparators(project + "/" + file) + " is a link."), qPrintable(err));
        QCOMPARE(TestUtil::fileHashes(QFileInfo(secret).path()), before);
        for (const QByteArray &copied : TestUtil::fileHashes(saveRoot))
            QVERIFY(copied != before.value(file));
    }

    // A row is done only when its files are there: here the export folder
    // goes while the document is written.
    void folderRemoved()
    {
        auto m = runBatch(caseDir(), { makeProject(caseDir(), "p", "P") }, "Text Files(*.txt)");
        const QString exportDir = QUrl(m->exportDirUrl()).toLocalFile();
        // No event is handled meanwhile, so the row cannot end before.
        const QDeadlineTimer limit(20000);
        while (!QFileInfo::exists(exportDir + "/P/P.txt") && !limit.hasExpired())
            QThread::yieldCurrentThread();
        FileUtil::removeDirRecursively(exportDir);
        QTRY_VERIFY(m->totalFinished());
        QCOMPARE(row(*m, 0).value("status").toInt(), -1);
        QVERIFY(!QFileInfo::exists(exportDir));
    }

    void txt_data()
    {
        QTest::addColumn<bool>("time");
        QTest::addColumn<bool>("speaker");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain") << false << false << QByteArray("Good morning everyone\n\nThanks.\nLet us begin\n\n");
        QTest::newRow("time and speaker")
            << true << true
            << QByteArray("00:00:01,500\nAlice:\nGood morning everyone\n\n"
                          "01:02:03,250\nSpeaker 2:\nThanks.\nLet us begin\n\n");
        QTest::newRow("speaker") << false << true
                                 << QByteArray("Alice:\nGood morning everyone\n\nSpeaker 2:\nThanks.\nLet us begin\n\n");
    }

    void txt()
    {
        QFETCH(bool, time);
        QFETCH(bool, speaker);
        QFETCH(QByteArray, expected);
        const QString project = QUrl(makeProject(caseDir(), "p", "Talk", [](VoskProDb &db, const QString &data) {
                                         fillTalk(db, data);
                                     })).toLocalFile();
        const QString out = caseDir() + "/Talk";
        QDir().mkpath(out);
        QList<int> progress;
        QCOMPARE(exportOne<ExportTxt>(project, out, time, speaker, true, &progress), QString());
        QCOMPARE(TestUtil::readFile(out + "/Talk.txt"), expected);
        QCOMPARE(TestUtil::readFile(out + "/Highlights_and_Comments.txt"),
                 QByteArray("[1]\n[Comment] Start\nnow\n[Replies]\n2023/11/14 22:13:20\nAgreed\n\n"
                            "[2]\n[Highligth] morning\n\n"));
        QCOMPARE(progress, (QList<int> { 25, 50, 75, 100 }));
    }

    void txtPicture()
    {
        const QString project = QUrl(makeProject(caseDir(), "p", "P", [](VoskProDb &db, const QString &) {
                                         addSeg(db, "see <img src=\"images/0123456789abcdef0123456789abcdef.png\" width=\"9\"/> here", 0, 1, 2);
                                     })).toLocalFile();
        const QString out = caseDir();
        QCOMPARE(exportOne<ExportTxt>(project, out, false, false, false), QString());
        QCOMPARE(TestUtil::readFile(QDir(out).absoluteFilePath(QFileInfo(out).fileName() + ".txt")), QByteArray("see  here\n\n"));
    }

    void html_data()
    {
        QTest::addColumn<bool>("options");
        QTest::newRow("time and speaker") << true;
        QTest::newRow("bare") << false;
    }

    void html()
    {
        QFETCH(bool, options);
        const QString project = QUrl(makeProject(caseDir(), "p", "x", [](VoskProDb &db, const QString &data) {
                                         fillTalk(db, data, kSpeakerInjection, kCommentInjection, kReplyInjection);
                                     })).toLocalFile();
        QVERIFY(TestUtil::writeFile(project + "/images/abc.png", "picture"));
        const QString out = caseDir() + "/Q&A <1>";
        QDir().mkpath(out);
        QCOMPARE(exportOne<ExportHtml>(project, out, options, options, true), QString());

        const QByteArray css = TestUtil::readFile(KALVINOR_SOURCE_DIR "/resources/qrc/conversations.css");
        QVERIFY(css.contains(".bb1") && css.contains("data:image/png;base64,"));
        const QByteArray head = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n    <meta charset=\"UTF-8\">\n"
                                "    <meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\n"
                                "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">"
                                "<title>Q&amp;A &lt;1&gt;</title><style>"
            + css + "</style></head><body><div class=\"column\">";
        const QByteArray spk1 = QByteArray("<p style=\"text-align:left;color:") + VoskProDb::speakerColor(1)
            + "\">&lt;script&gt;alert(&quot;spk&quot;)&lt;/script&gt; &amp; co</p>";
        const QByteArray spk2 = QByteArray("<p style=\"text-align:right;color:") + VoskProDb::speakerColor(2)
            + "\">Speaker 2</p>";
        const QByteArray body = options
            ? "<div class=\"row-center\"><div class=\"round\">00:00:01,500</div></div>"
              "<div class=\"row-left\"><div class=\"bb1\">" + spk1 + "Good morning everyone</div></div>"
              "<div class=\"row-center\"><div class=\"round\">01:02:03,250</div></div>"
              "<div class=\"row-right\"><div class=\"bb2\">" + spk2 + "Thanks.<br/>Let us begin</div></div>"
            : "<div class=\"row-left\"><div class=\"bb1\">Good morning everyone</div></div>"
              "<div class=\"row-right\"><div class=\"bb2\">Thanks.<br/>Let us begin</div></div>";
        const QByteArray page = TestUtil::readFile(out + "/Q&A <1>.html");
        QCOMPARE(page, head + body + "</div></body></html>");
        QCOMPARE(TestUtil::readFile(out + "/images/abc.png"), QByteArray("picture"));

        const QByteArray highlights = TestUtil::readFile(out + "/Highlights_and_Comments.html");
        QVERIFY(highlights.startsWith("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"));
        QCOMPARE(highlights.count('\n'), 32);
        QVERIFY(highlights.endsWith(
            "    </style>\n</head>\n<body>"
            "<div class=\"item\">&lt;img src=x onerror=alert(1)&gt;</div>"
            "<div class=\"reply\">2023/11/14 22:13:20<br/>&lt;/div&gt;&lt;h1&gt;big&lt;/h1&gt;<br/>second line</div>"
            "<div class=\"item highlight\">morning</div></body></html>"));

        // Only the page's own elements, properly nested.
        QCOMPARE(structure(page), QStringLiteral("html head meta meta meta title style body div ")
                                      + (options ? "div div div div p div div div div p br" : "div div div div br"));
        QCOMPARE(structure(highlights), QStringLiteral("html head meta meta meta title style body div div br br div"));
    }

    void emptyProject()
    {
        const QString project = QUrl(makeProject(caseDir(), "p", "E")).toLocalFile();
        const QString out = caseDir();
        QList<int> progress;
        QCOMPARE(exportOne<ExportHtml>(project, out, true, true, false, &progress), QString());
        QCOMPARE(exportOne<ExportTxt>(project, out, true, true, false, &progress), QString());
        QVERIFY(progress.isEmpty());
        QVERIFY(TestUtil::readFile(QDir(out).absoluteFilePath(QFileInfo(out).fileName() + ".html"))
                    .endsWith("</style></head><body><div class=\"column\"></div></body></html>"));
        QCOMPARE(QFileInfo(QDir(out).absoluteFilePath(QFileInfo(out).fileName() + ".txt")).size(), 0);
    }
};

QTEST_MAIN(TestExportTxtHtml)
#include "tst_export_txt_html.moc"
