// The Debian package, built from this build's programs as scripts/package
// builds it, unpacked with dpkg-deb into a throwaway root: what it holds,
// what it depends on, the programs run from the root without a display, and
// the desktop entry, metainfo and package as Debian's checkers see them.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run run(const QString& program, const QStringList& args, const QProcessEnvironment& env = {})
{
    QProcess p;
    // An empty environment is left unset so the child inherits the test's own; a non-empty one
    // replaces it entirely rather than adding to it.
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    // If the program never starts, the wait for it to finish is skipped and the error string says
    // why; a process still running after five minutes fails the same way, with its output unread.
    if (!p.waitForStarted(30000) || !p.waitForFinished(300000)) {
        r.err = QStringLiteral("%1 did not run: %2").arg(program, p.errorString());
        return r;
    }
    // A crash gives -1 rather than whatever exit code the process left, so callers that expect 0
    // fail on it.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

}  // namespace

// initTestCase builds the package into work_ and unpacks it into root_; every later slot reads
// deb_ or root_. A skip in initTestCase therefore skips the whole case.
class TestPackage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void holdsTheInstallation_data();
    void holdsTheInstallation();
    void dependsOnWhatTheProgramsLink();
    void programsRunFromTheRootWithoutDisplay_data();
    void programsRunFromTheRootWithoutDisplay();
    void desktopEntryValidates();
    void metainfoValidates();
    void lintianFindsNoErrors();

private:
    QTemporaryDir work_;
    QString deb_;
    // The unpacked tree; packaged absolute paths such as /usr/bin/corvell are appended to it as
    // they stand.
    QString root_;
};

void TestPackage::initTestCase()
{
    QVERIFY(work_.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty())
        QSKIP("dpkg-deb is not installed (scripts/setup installs what the package needs)");
    const QString out = work_.filePath(QStringLiteral("out"));
    // CPACK_PATH, CORVELL_BUILD_DIR and CORVELL_VERSION come from the build as string literals,
    // which is what lets them join adjacent literals here.
    const Run packed = run(QStringLiteral(CPACK_PATH),
                           {QStringLiteral("--config"), QStringLiteral(CORVELL_BUILD_DIR "/CPackConfig.cmake"),
                            QStringLiteral("-B"), out});
    QVERIFY2(packed.exitCode == 0, qPrintable(packed.out + packed.err));
    // Only this file name counts: a change in version or architecture naming fails the check
    // below, and the packer's output is printed with the failure.
    deb_ = QDir(out).filePath(QStringLiteral("corvell_" CORVELL_VERSION "_amd64.deb"));
    QVERIFY2(QFileInfo::exists(deb_), qPrintable(QStringLiteral("no %1 after: %2").arg(deb_, packed.out)));
    root_ = work_.filePath(QStringLiteral("root"));
    // -x extracts the files alone, with no maintainer scripts and no install into the system.
    const Run unpacked = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb_, root_});
    QVERIFY2(unpacked.exitCode == 0, qPrintable(unpacked.err));
}

void TestPackage::holdsTheInstallation_data()
{
    QTest::addColumn<QString>("path");
    // Each program adds two rows: its binary and its gzipped section-1 manual page.
    for (const char* program : {"corvell", "datafix", "corvell-admin"}) {
        QTest::newRow(program) << QStringLiteral("/usr/bin/%1").arg(QLatin1String(program));
        QTest::addRow("man %s", program) << QStringLiteral("/usr/share/man/man1/%1.1.gz").arg(QLatin1String(program));
    }
    QTest::newRow("install data") << QStringLiteral("/usr/share/corvell/data/Corvell.db");
    QTest::newRow("desktop entry") << QStringLiteral("/usr/share/applications/org.corvell.Corvell.desktop");
    QTest::newRow("metainfo") << QStringLiteral("/usr/share/metainfo/org.corvell.Corvell.metainfo.xml");
    // One argument fills both %1 places, so 48 gives the folder 48x48.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::addRow("icon %d", size) << QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/corvell.png").arg(size);
    QTest::newRow("copyright") << QStringLiteral("/usr/share/doc/corvell/copyright");
    QTest::newRow("changelog") << QStringLiteral("/usr/share/doc/corvell/changelog.gz");
}

void TestPackage::holdsTheInstallation()
{
    QFETCH(QString, path);
    const QFileInfo file(root_ + path);
    QVERIFY2(file.isFile() && file.size() > 0, qPrintable(path));
    if (path.endsWith(QLatin1String(".png"))) {
        // Each size is drawn at the size its folder names (the theme looks it up by the folder).
        QFile png(file.filePath());
        QVERIFY(png.open(QIODevice::ReadOnly));
        // A PNG opens with an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte
        // type, so its big-endian width fills bytes 16 to 19.
        const QByteArray head = png.read(24);
        const int width = (uchar(head[16]) << 24) | (uchar(head[17]) << 16) | (uchar(head[18]) << 8) | uchar(head[19]);
        // For a 48-pixel icon those bytes are 00 00 00 30, which gives "48x48"; section -2 of
        // .../hicolor/48x48/apps is also "48x48".
        QCOMPARE(QStringLiteral("%1x%1").arg(width), file.dir().absolutePath().section(QLatin1Char('/'), -2, -2));
    }
}

void TestPackage::dependsOnWhatTheProgramsLink()
{
    // -f prints just the named control field.
    const Run fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb_, QStringLiteral("Depends")});
    QCOMPARE(fields.exitCode, 0);
    // Found from the programs by dpkg-shlibdeps, with the versions their symbols need.
    for (const char* library : {"libqt6widgets6 (>=", "libsqlite3-0 (>=", "libsodium23 (>=", "libpq5 (>=", "libc6 (>="})
        QVERIFY2(fields.out.contains(QLatin1String(library)), qPrintable(fields.out));
    // Checked only by name, with no version, unlike the libraries above.
    QVERIFY2(fields.out.contains(QLatin1String("qt6-qpa-plugins")), qPrintable(fields.out));
}

void TestPackage::programsRunFromTheRootWithoutDisplay_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("says");
    // The version line must appear complete with its newline; the help rows need only a fragment
    // of the text.
    QTest::newRow("corvell --version") << "corvell" << "--version" << QStringLiteral("Corvell " CORVELL_VERSION "\n");
    QTest::newRow("corvell --help") << "corvell" << "--help" << "--data-dir DIR";
    QTest::newRow("datafix --help") << "datafix" << "--help" << "Usage: datafix";
    QTest::newRow("corvell-admin --help") << "corvell-admin" << "--help" << "reset-password";
}

void TestPackage::programsRunFromTheRootWithoutDisplay()
{
    QFETCH(QString, program);
    QFETCH(QString, argument);
    QFETCH(QString, says);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without a display variable or a forced platform, each program must answer without a
    // graphical session, and without LD_LIBRARY_PATH it must find its libraries on the system's
    // own search path.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LD_LIBRARY_PATH"})
        env.remove(QLatin1String(name));
    // Runs the unpacked copy under root_, never one installed on the machine.
    const Run r = run(root_ + QStringLiteral("/usr/bin/") + program, {argument}, env);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(says), qPrintable(r.out));
}

void TestPackage::desktopEntryValidates()
{
    if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
        QSKIP("desktop-file-validate (desktop-file-utils) is not installed");
    const Run r = run(QStringLiteral("desktop-file-validate"),
                      {root_ + QStringLiteral("/usr/share/applications/org.corvell.Corvell.desktop")});
    // Any line the validator prints, warnings included, fails the check.
    QVERIFY2(r.exitCode == 0 && r.out.trimmed().isEmpty(), qPrintable(r.out + r.err));
}

void TestPackage::metainfoValidates()
{
    if (QStandardPaths::findExecutable(QStringLiteral("appstreamcli")).isEmpty())
        QSKIP("appstreamcli (appstream) is not installed");
    const Run r = run(QStringLiteral("appstreamcli"),
                      {QStringLiteral("validate"), QStringLiteral("--no-net"),
                       root_ + QStringLiteral("/usr/share/metainfo/org.corvell.Corvell.metainfo.xml")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
}

void TestPackage::lintianFindsNoErrors()
{
    if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
        QSKIP("lintian is not installed");
    // --fail-on error sets a non-zero exit for errors only, so warnings pass.
    const Run r = run(QStringLiteral("lintian"), {QStringLiteral("--fail-on"), QStringLiteral("error"), deb_});
    if (!r.out.trimmed().isEmpty())
        qInfo().noquote() << "lintian:\n" << r.out;  // the warnings, for whoever reads the log
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    // Tags lines "E: " as errors, which fails the check even when the exit code is 0.
    QVERIFY2(!r.out.contains(QLatin1String("E: ")), qPrintable(r.out));
}

// A core application is enough, since nothing here draws.
QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
