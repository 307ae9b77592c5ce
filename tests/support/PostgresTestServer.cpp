/*
 * Runs a throwaway PostgreSQL cluster for the test process by driving initdb, pg_ctl, psql and a
 * setup script as child processes. shared() starts it once: start() finds the programs, has
 * ensureTemplate() build or reuse a prepared cluster, clears away what dead processes left, copies
 * the template into a temporary folder and calls launch(). The folders, the port and m_running are
 * the state that later calls rely on, so psql() and the methods built on it need a launched
 * server. Changed settings are reloaded and then polled, since the server applies them in its own
 * time.
 */
#include "support/PostgresTestServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>

#include <cerrno>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

namespace sondrel::test {

namespace {

// The function-local static is made on first use and, unless stopShared() empties it earlier,
// destroyed at process exit, where the destructor stops the server.
std::unique_ptr<PostgresTestServer>& sharedServer()
{
    static std::unique_ptr<PostgresTestServer> server;
    return server;
}

QString findBinDir()
{
    QDir base(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Newest first, compared as numbers: as text "9" would come before "16". A name that is not a
    // whole number, such as "9.6", converts to 0 and goes last.
    std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& version : versions) {
        const QString bin = base.filePath(version + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    return {};
}

bool isRoot() { return ::geteuid() == 0; }

// A failed start, a timeout and a crash all give exitCode -1. The time limit applies to the start
// and to the finish separately, and output gathered before a timeout is dropped.
PostgresTestServer::Run runProcess(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                                   const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                                   int timeoutMs = 120000)
{
    PostgresTestServer::Run run;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs)) {
        run.err = process.errorString().toUtf8();
        return run;
    }
    process.write(input);
    // Gives the child its end of input; without it psql, which reads its statements from standard
    // input, would wait for more until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.err = "timed out";
        return run;
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

// PostgreSQL refuses to run as root, so under root its files must belong to the user it runs as
// instead. Without root the server has the same user as the tests and nothing needs to change.
// False when the account is missing or chown fails.
bool giveToServerUser(const QString& path)
{
    if (!isRoot())
        return true;
    const passwd* nobody = ::getpwnam("nobody");
    return nobody && ::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) == 0;
}

// Port 0 lets the system pick a free one. The probe closes on return, so the number is not
// reserved and another process can take it before the server does. Gives 0 when listening fails.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

}  // namespace

PostgresTestServer* PostgresTestServer::shared(QString* error)
{
    auto& server = sharedServer();
    if (!server) {
        // The constructor is private, which rules out std::make_unique. The object reaches the
        // shared slot after a successful start, so a failure is not remembered and the next call
        // tries again. start() and its helpers write through their error pointer unchecked, hence
        // the local reason where the caller may pass null.
        std::unique_ptr<PostgresTestServer> fresh(new PostgresTestServer());
        QString reason;
        if (!fresh->start(&reason)) {
            if (error)
                *error = reason;
            return nullptr;
        }
        server = std::move(fresh);
    }
    return server.get();
}

void PostgresTestServer::stopShared() { sharedServer().reset(); }

// The body runs before m_root is destroyed, so the server is told to stop before its folder is
// removed. The data goes with it, so the immediate mode is enough.
PostgresTestServer::~PostgresTestServer() { stop(); }

// Under root the list holds arguments for runuser, and the "--" keeps it from taking the program's
// options, such as -D, as its own. Otherwise the program comes first and asServer() splits it off
// again.
QStringList PostgresTestServer::asServerUser(const QString& program, const QStringList& arguments) const
{
    if (isRoot())
        return QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), program} + arguments;
    return QStringList{program} + arguments;
}

PostgresTestServer::Run PostgresTestServer::asServer(const QString& program, const QStringList& arguments) const
{
    const QStringList full = asServerUser(program, arguments);
    return isRoot() ? runProcess(QStringLiteral("runuser"), full) : runProcess(full.first(), full.mid(1));
}

bool PostgresTestServer::launch(const QString& dataDir, const QString& runDir, QString* error, int port)
{
    m_dataDir = dataDir;
    m_runDir = runDir;
    // Without a given port each attempt picks a new one, as another process may have taken the
    // last between probe and start. A given port is retried after a pause. With -w pg_ctl waits,
    // up to 60 seconds, until the server is ready, so exit code 0 means that it can be used. When
    // all five attempts fail, the reason is that of the last.
    for (int attempt = 0; attempt < 5 && !m_running; ++attempt) {
        if (attempt > 0 && port > 0)
            QThread::msleep(200);  // the old server's port may not be free yet
        m_port = port > 0 ? port : freePort();
        const QString options = QStringLiteral("-c listen_addresses=127.0.0.1 -c port=%1 -c unix_socket_directories=%2 "
                                               "-c fsync=off -c synchronous_commit=off -c full_page_writes=off "
                                               "-c max_connections=40 -c shared_buffers=16MB")
                                    .arg(m_port)
                                    .arg(runDir);
        const Run started = asServer(m_binDir + QStringLiteral("/pg_ctl"),
                                     {QStringLiteral("-D"), dataDir, QStringLiteral("-o"), options, QStringLiteral("-l"),
                                      runDir + QStringLiteral("/server.log"), QStringLiteral("-w"), QStringLiteral("-t"),
                                      QStringLiteral("60"), QStringLiteral("start")});
        m_running = started.exitCode == 0;
        if (!m_running) {
            QFile log(runDir + QStringLiteral("/server.log"));
            log.open(QIODevice::ReadOnly);
            *error = QStringLiteral("pg_ctl start failed: ") + QString::fromUtf8(started.err + started.out + log.readAll());
        }
    }
    return m_running;
}

QString PostgresTestServer::makeRunFolder(const QString& parent) const
{
    const QString run = parent + QStringLiteral("/run");
    QDir().mkpath(run);
    giveToServerUser(run);
    return run;
}

// One cluster with the test database already made by the setup script is kept as a template and
// copied for each server: initdb and the setup take seconds, a copy a fraction of one. The template's
// name carries a digest of the setup script, so a changed schema makes a new one.
bool PostgresTestServer::ensureTemplate(QString* error)
{
    QFile script(scriptsFolder() + QStringLiteral("/sync-server-setup"));
    if (!script.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("setup script missing: ") + script.fileName();
        return false;
    }
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(script.readAll(), QCryptographicHash::Sha256).toHex().left(12));
    // For /usr/lib/postgresql/16/bin the second last part is 16, and with user id 1000 the
    // folder's name begins sondrel-pg-template-16-1000. A data folder works with one major
    // version, and the user id keeps root's template, owned by nobody, apart from a normal user's.
    const QString major = QDir(m_binDir).absolutePath().section(QLatin1Char('/'), -2, -2);
    m_templateDir = QDir::tempPath() + QStringLiteral("/sondrel-pg-template-%1-%2-%3").arg(major).arg(::geteuid()).arg(digest);
    QLockFile lock(m_templateDir + QStringLiteral(".lock"));
    // Zero turns off expiry by age: with the default of 30 seconds a waiting process could take
    // the lock from one that is still building the template.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(300000)) {
        *error = QStringLiteral("could not lock the cluster template");
        return false;
    }
    // The ready file is made last, so without it the template is absent or its making broke off,
    // and whatever is there is removed and built anew.
    if (QFile::exists(m_templateDir + QStringLiteral("/ready")))
        return true;
    QDir(m_templateDir).removeRecursively();
    QDir().mkpath(m_templateDir);
    // Under root, user nobody has to pass through this folder to reach the data and run folders
    // inside it.
    QFile::setPermissions(m_templateDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString data = m_templateDir + QStringLiteral("/data");
    QDir().mkpath(data);
    if (!giveToServerUser(data)) {
        *error = QStringLiteral("could not hand the data folder to user nobody");
        return false;
    }
    const Run init = asServer(m_binDir + QStringLiteral("/initdb"),
                              {QStringLiteral("-D"), data, QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-U"),
                               QStringLiteral("postgres"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                               QStringLiteral("--locale=C"), QStringLiteral("-N")});
    if (init.exitCode != 0) {
        *error = QStringLiteral("initdb failed: ") + QString::fromUtf8(init.err + init.out);
        return false;
    }
    if (!launch(data, makeRunFolder(m_templateDir), error))
        return false;
    const Run setup = setupService(kTestService);
    // Stopped before the exit code is looked at, so that a failed setup leaves no server behind,
    // and stopped cleanly, so that the copies start without crash recovery.
    stop(true);
    if (setup.exitCode != 0) {
        *error = QStringLiteral("sync-server-setup failed: ") + QString::fromUtf8(setup.err + setup.out);
        return false;
    }
    // prepareService() reads the script's output from here instead of running the script again for
    // this service. A short write ends the condition before ready is opened, so the next process
    // starts over.
    QFile lines(m_templateDir + QStringLiteral("/service-") + kTestService);
    QFile ready(m_templateDir + QStringLiteral("/ready"));
    if (!lines.open(QIODevice::WriteOnly) || lines.write(setup.out) != setup.out.size() || !ready.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("could not write the template");
        return false;
    }
    return true;
}

// Servers of test processes that were killed before they could stop them.
void PostgresTestServer::stopAbandonedServers() const
{
    const QDir temp(QDir::tempPath());
    // The six question marks match what QTemporaryDir puts in place of XXXXXX; the template
    // folders have longer names and are left out.
    for (const QString& name : temp.entryList({QStringLiteral("sondrel-pg-??????")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile owner(temp.filePath(name + QStringLiteral("/owner")));
        if (!owner.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        const qint64 pid = owner.readAll().trimmed().toLongLong(&ok);
        // Signal 0 tests for existence without sending anything. Success means that the owner
        // lives and EPERM that it lives under another user, so ESRCH alone shows that it is gone.
        // A folder whose owner file is missing or holds no number yet is left, as its process may
        // be just starting.
        if (!ok || pid <= 0 || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        const QString data = temp.filePath(name + QStringLiteral("/run/data"));
        if (QFile::exists(data + QStringLiteral("/postmaster.pid")))
            asServer(m_binDir + QStringLiteral("/pg_ctl"), {QStringLiteral("-D"), data, QStringLiteral("-m"), QStringLiteral("immediate"),
                                                            QStringLiteral("-w"), QStringLiteral("stop")});
        QDir(temp.filePath(name)).removeRecursively();
    }
}

bool PostgresTestServer::start(QString* error)
{
    m_binDir = findBinDir();
    if (m_binDir.isEmpty()) {
        *error = QStringLiteral("PostgreSQL server programs not found under /usr/lib/postgresql (install postgresql)");
        return false;
    }
    if (!ensureTemplate(error))
        return false;
    stopAbandonedServers();
    m_root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/sondrel-pg-XXXXXX"));
    if (!m_root->isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    {
        // Written before the server starts, so that stopAbandonedServers() in a later run can tell
        // whose folder this is. The block closes the file, which writes the id out ahead of the
        // slower steps below.
        QFile owner(m_root->filePath(QStringLiteral("owner")));
        owner.open(QIODevice::WriteOnly);
        owner.write(QByteArray::number(qint64(::getpid())));
    }
    QFile::setPermissions(m_root->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString run = makeRunFolder(m_root->path());
    const QString data = run + QStringLiteral("/data");
    // -a keeps owner and modes: the server refuses a data folder that belongs to another user or
    // is open to everyone. Under root a plain copy would belong to root.
    const Run copy = runProcess(QStringLiteral("cp"), {QStringLiteral("-a"), m_templateDir + QStringLiteral("/data"), data});
    if (copy.exitCode != 0) {
        *error = QStringLiteral("could not copy the cluster: ") + QString::fromUtf8(copy.err);
        return false;
    }
    return launch(data, run, error);
}

void PostgresTestServer::stop(bool clean)
{
    if (!m_running)
        return;
    // Cleared first, so that a second call, such as the destructor's after stopServer(), returns
    // at once.
    m_running = false;
    asServer(m_binDir + QStringLiteral("/pg_ctl"), {QStringLiteral("-D"), m_dataDir, QStringLiteral("-m"),
                                                    clean ? QStringLiteral("fast") : QStringLiteral("immediate"),
                                                    QStringLiteral("-w"), QStringLiteral("stop")});
}

// A fast shutdown: the test server runs without synchronous commits, and an immediate one would lose
// the last of them.
void PostgresTestServer::stopServer() { stop(true); }

bool PostgresTestServer::startAgain(QString* error)
{
    if (m_running)
        return true;
    // The old port is passed on so that service files and clients that name it stay valid; with
    // the default of 0 launch() would pick another.
    return launch(m_dataDir, m_runDir, error, m_port);
}

bool PostgresTestServer::requirePassword(const QString& role, QString* error)
{
    QFile rules(m_dataDir + QStringLiteral("/pg_hba.conf"));
    if (!rules.open(QIODevice::ReadWrite)) {
        *error = QStringLiteral("cannot open pg_hba.conf");
        return false;
    }
    const QByteArray line = "host all " + role.toUtf8() + " 127.0.0.1/32 scram-sha-256\n";
    const QByteArray old = rules.readAll();
    if (!old.startsWith(line)) {
        // The first matching line decides: in front of the trust lines, in place so that the owner stays.
        rules.seek(0);
        rules.write(line + old);
    }
    // Closing writes the buffered rules out; a reload before that could read the old ones.
    rules.close();
    const Run reload = psql(QStringLiteral("postgres"), "SELECT pg_reload_conf();");
    if (reload.exitCode != 0) {
        *error = QStringLiteral("could not reload: ") + QString::fromUtf8(reload.err);
        return false;
    }
    // The server reloads in its own time: until a login without a password is refused.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A password from the user's own file or from PGPASSWORD could let this login in even with the
    // new rule in force. With -w psql fails instead of prompting, and the error must mention a
    // password because other failures say nothing about the rule.
    environment.insert(QStringLiteral("PGPASSFILE"), QStringLiteral("/dev/null"));
    environment.remove(QStringLiteral("PGPASSWORD"));
    for (int i = 0; i < 100; ++i) {
        const Run login = runProcess(QStringLiteral("psql"),
                                     {QStringLiteral("-X"), QStringLiteral("-w"), QStringLiteral("-h"), host(), QStringLiteral("-p"),
                                      QString::number(m_port), QStringLiteral("-U"), role, QStringLiteral("-d"),
                                      QStringLiteral("postgres"), QStringLiteral("-c"), QStringLiteral("SELECT 1")},
                                     {}, environment);
        if (login.exitCode != 0 && login.err.contains("password"))
            return true;
        QThread::msleep(50);
    }
    *error = QStringLiteral("the server still lets ") + role + QStringLiteral(" in without a password");
    return false;
}

bool PostgresTestServer::enableTls(const QString& certFile, const QString& keyFile, QString* error)
{
    const QString run = m_root->filePath(QStringLiteral("run"));
    const QString cert = run + QStringLiteral("/server.crt");
    const QString key = run + QStringLiteral("/server.key");
    // QFile::copy does not overwrite, so files from an earlier call have to go first.
    QFile::remove(cert);
    QFile::remove(key);
    if (!QFile::copy(certFile, cert) || !QFile::copy(keyFile, key)) {
        *error = QStringLiteral("could not copy the certificate");
        return false;
    }
    // The server refuses a private key that everyone may read. Under root the files must also
    // change owner, or user nobody could not open the key.
    QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    giveToServerUser(cert);
    giveToServerUser(key);
    return setTls(QStringLiteral("ALTER SYSTEM SET ssl = on;\nALTER SYSTEM SET ssl_cert_file = '%1';\n"
                                 "ALTER SYSTEM SET ssl_key_file = '%2';\n")
                      .arg(cert, key),
                  true, error);
}

bool PostgresTestServer::setMessageLanguage(const QString& locale, QString* error)
{
    // The name goes into an SQL string, where a quote would end the literal.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_.0-9-]+$"));
    if (!plain.match(locale).hasMatch()) {
        *error = QStringLiteral("not a locale name: ") + locale;
        return false;
    }
    const Run set = psql(QStringLiteral("postgres"),
                         QStringLiteral("ALTER SYSTEM SET lc_messages = '%1';\nSELECT pg_reload_conf();\n").arg(locale).toUtf8());
    if (set.exitCode != 0) {
        *error = QStringLiteral("could not set lc_messages: ") + QString::fromUtf8(set.err);
        return false;
    }
    // pg_reload_conf() returns before the new value is in force. Each psql() call opens a new
    // session and so shows what new sessions get. The 100 pauses of 50 ms add up to 5 seconds,
    // besides the calls themselves.
    for (int i = 0; i < 100; ++i) {
        if (psql(QStringLiteral("postgres"), "SHOW lc_messages;").out.trimmed() == locale.toUtf8())
            return true;
        QThread::msleep(50);
    }
    *error = QStringLiteral("the server's messages are not in ") + locale;
    return false;
}

bool PostgresTestServer::disableTls(QString* error)
{
    return setTls(QStringLiteral("ALTER SYSTEM SET ssl = off;\n"), false, error);
}

// ALTER SYSTEM stores the settings in the cluster's data folder, so they outlast stopServer() and
// startAgain(). SHOW ssl prints on or off, which is polled until it equals the wanted word.
bool PostgresTestServer::setTls(const QString& settings, bool on, QString* error)
{
    const Run set = psql(QStringLiteral("postgres"), (settings + QStringLiteral("SELECT pg_reload_conf();\n")).toUtf8());
    const char* wanted = on ? "on" : "off";
    if (set.exitCode != 0) {
        *error = QStringLiteral("could not turn TLS %1: ").arg(QLatin1String(wanted)) + QString::fromUtf8(set.err);
        return false;
    }
    for (int i = 0; i < 100; ++i) {
        if (psql(QStringLiteral("postgres"), "SHOW ssl;").out.trimmed() == wanted)
            return true;
        QThread::msleep(50);
    }
    *error = QStringLiteral("TLS did not turn %1").arg(QLatin1String(wanted));
    return false;
}

QString PostgresTestServer::scriptsFolder() const { return QStringLiteral(SONDREL_SOURCE_DIR "/scripts"); }

PostgresTestServer::Run PostgresTestServer::psql(const QString& database, const QByteArray& sql) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGHOST"), host());
    environment.insert(QStringLiteral("PGPORT"), QString::number(m_port));
    environment.insert(QStringLiteral("PGUSER"), QStringLiteral("postgres"));
    // -At prints bare values, which lets callers compare the trimmed output directly, and -X keeps
    // the user's psqlrc out. ON_ERROR_STOP makes a failed statement show in the exit code;
    // otherwise psql would go on and could end with 0. Statements from standard input are sent one
    // by one, which ALTER SYSTEM needs because it cannot run inside a transaction block.
    return runProcess(QStringLiteral("psql"),
                      {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-At"), QStringLiteral("-v"),
                       QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), database},
                      sql, environment);
}

PostgresTestServer::Run PostgresTestServer::runSetupScript(const QStringList& arguments) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGHOST"), host());
    environment.insert(QStringLiteral("PGPORT"), QString::number(m_port));
    environment.insert(QStringLiteral("PGUSER"), QStringLiteral("postgres"));
    return runProcess(QStringLiteral("bash"), QStringList{scriptsFolder() + QStringLiteral("/sync-server-setup")} + arguments,
                      {}, environment);
}

PostgresTestServer::Run PostgresTestServer::setupService(const QString& name) const
{
    return runSetupScript({QStringLiteral("--role"), name, QStringLiteral("--database"), name, QStringLiteral("--no-password"),
                           QStringLiteral("--sslmode"), QStringLiteral("disable"), QStringLiteral("--service-host"), host()});
}

QString PostgresTestServer::prepareService(const QString& name, QString* error)
{
    QByteArray printed;
    QFile made(m_templateDir + QStringLiteral("/service-") + name);
    // The template holds saved output for kTestService, whose role and database came along with
    // the copied cluster. For a name without such a file the script runs against this server now.
    if (made.open(QIODevice::ReadOnly)) {
        printed = made.readAll();
    } else {
        const Run setup = setupService(name);
        if (setup.exitCode != 0) {
            *error = QStringLiteral("sync-server-setup failed: ") + QString::fromUtf8(setup.err + setup.out);
            return {};
        }
        printed = setup.out;
    }
    QStringList lines;
    for (const QString& line : QString::fromUtf8(printed).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('#')) || line.trimmed().isEmpty())
            continue;
        // For service sondrel_test on port 40123, [sondrel] becomes [sondrel_test] and port=38011
        // becomes port=40123. Comments and blank lines are dropped and the rest is kept.
        if (line == QStringLiteral("[sondrel]"))
            lines.append(QStringLiteral("[%1]").arg(name));
        else if (line.startsWith(QStringLiteral("port=")))
            lines.append(QStringLiteral("port=%1").arg(m_port));  // the template's server had another port
        else
            lines.append(line);
    }
    const QString path = m_root->filePath(QStringLiteral("pg_service-%1.conf").arg(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot write ") + path;
        return {};
    }
    file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    file.close();
    // The variable holds for the whole process: a later call for another service replaces it, and
    // child processes started afterwards inherit it. The file lies in m_root and goes with it.
    qputenv("PGSERVICEFILE", QFile::encodeName(path));
    return path;
}

}  // namespace sondrel::test
