#include "TestRegistry.h"
#include "TestSupport.h"

#include "common/FileSystem.h"
#include "urllist/ServerSetting.h"

#include <QDir>

class TestServerSetting : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { dir_ = std::make_unique<TempAppDir>(); }
    void cleanup() { dir_.reset(); }

    void missingFileOrKeyGivesTheDefault()
    {
        ServerSetting setting = ReadServerSetting();
        QCOMPARE(setting.baseUrl, std::string("https://www.lumora.example"));
        QVERIFY(setting.problem.empty());
        dir_->write("Configs/Garnet.ini", "[Other]\nBaseUrl=http://elsewhere.example\n");
        setting = ReadServerSetting();
        QCOMPARE(setting.baseUrl, std::string("https://www.lumora.example"));
        QVERIFY(setting.problem.empty());
    }

    void shippedFileReadsCleanly()
    {
        const ServerSetting setting = ReadServerSettingFile(
                FileSystem::fromQtPath(QStringLiteral(QUILLERY_SOURCE_DIR "/Configs/Garnet.ini")));
        QCOMPARE(setting.baseUrl, std::string("https://www.lumora.example"));
        QVERIFY2(setting.problem.empty(), qPrintable(show(setting.problem)));
    }

    void acceptedValues_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("base");
        QTest::newRow("https") << QByteArray("https://www.lumora.example")
                               << QByteArray("https://www.lumora.example");
        QTest::newRow("final slash, port") << QByteArray("http://mirror.example:8080/")
                                           << QByteArray("http://mirror.example:8080");
        QTest::newRow("quoted, upper case")
                << QByteArray("\"HTTP://Mirror.Example\"") << QByteArray("http://mirror.example");
        QTest::newRow("IPv6") << QByteArray("http://[::1]:8000") << QByteArray("http://[::1]:8000");
        QTest::newRow("international host")
                << QByteArray("https://例子.example") << QByteArray("https://xn--fsqu00a.example");
    }

    void acceptedValues()
    {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, base);
        dir_->write("Configs/Garnet.ini", "[Server]\nBaseUrl=" + value.toStdString() + "\n");
        const ServerSetting setting = ReadServerSetting();
        QCOMPARE(QByteArray::fromStdString(setting.baseUrl), base);
        QVERIFY2(setting.problem.empty(), qPrintable(show(setting.problem)));
    }

    void refusedValues_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("no scheme") << QByteArray("www.lumora.example");
        QTest::newRow("ftp") << QByteArray("ftp://www.lumora.example");
        QTest::newRow("path") << QByteArray("https://www.lumora.example/forum");
        QTest::newRow("user") << QByteArray("https://me:secret@www.lumora.example");
        QTest::newRow("inner blank") << QByteArray("\"https://www.lu mora.example\"");
        QTest::newRow("bar") << QByteArray("https://www.lumora.example|ID|");
        QTest::newRow("comma list") << QByteArray("https://a.example,https://b.example");
    }

    void refusedValues()
    {
        QFETCH(QByteArray, value);
        dir_->write("Configs/Garnet.ini", "[Server]\nBaseUrl=" + value.toStdString() + "\n");
        const ServerSetting setting = ReadServerSetting();
        QCOMPARE(setting.baseUrl, std::string("https://www.lumora.example"));
        const QString problem = show(setting.problem);
        QVERIFY2(problem.contains(show(dir_->file("Configs/Garnet.ini"))), qPrintable(problem));
        QVERIFY2(problem.contains(QString::fromUtf8("无效")), qPrintable(problem));
        QVERIFY2(problem.contains(QString::fromUtf8("默认的服务器地址 https://www.lumora.example")),
                 qPrintable(problem));
    }

    void unreadableFile()
    {
        QVERIFY(QDir(dir_->qtPath()).mkpath(QStringLiteral("Configs/Garnet.ini")));
        const ServerSetting setting = ReadServerSetting();
        QCOMPARE(setting.baseUrl, std::string("https://www.lumora.example"));
        const QString problem = show(setting.problem);
        QVERIFY2(problem.startsWith(QString::fromUtf8("无法读取服务器设置文件")),
                 qPrintable(problem));
        QVERIFY2(problem.contains(QString::fromUtf8("原因: ")), qPrintable(problem));
    }

private:
    std::unique_ptr<TempAppDir> dir_;
};

QUILLERY_REGISTER_TEST(TestServerSetting)
#include "tst_ServerSetting.moc"
