// comm.set as bytes: parsing field by field, the line written, bounded
// reading and whole-file replacement.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>
#include <string>

#include "serial/comm_set.h"

namespace qh {
namespace {

struct ParseCase {
    std::string bytes;
    std::optional<int> port;
    std::optional<int> rate;
};

// Field-level results; the window-level consequences are covered by the start-up tests.
const ParseCase kParseCases[] = {
    {"3,9600\r\n", 3, 9600},
    {"", std::nullopt, std::nullopt},
    {"\r\n", std::nullopt, std::nullopt},
    {"3", 3, std::nullopt},
    {"3\r\n", 3, std::nullopt},
    {"3,", 3, 0},
    {"3,\r\n", 3, 0},
    {"3, \r\n", 3, 0},
    {"3,,9600", 3, 0},
    {"32767,-32768", 32767, -32768},
    {"32768,9600", std::nullopt, std::nullopt},
    {"3,-32769", 3, std::nullopt},
    {"99999,9600", std::nullopt, std::nullopt},
    {"-40000,9600", std::nullopt, std::nullopt},
    {"00000000000000000000003,9600", 3, 9600},
    {"+3,-0", 3, 0},
    {" 3 , 9600 ", 3, 9600},
    {"3,9600", 3, 9600},
    {"3\n9600", 3, 9600},
    {"3\r9600\r", 3, 9600},
    {"3,9600,1,2,3", 3, 9600},
    {"3,9600 garbage", 3, std::nullopt},
    {"+,9600", std::nullopt, std::nullopt},
    {"-", std::nullopt, std::nullopt},
    {"3,+", 3, std::nullopt},
    {"1e3,9600", std::nullopt, std::nullopt},
    {"0x3,9600", std::nullopt, std::nullopt},
    {"３,9600", std::nullopt, std::nullopt},  // full-width digit
    {std::string("3\0,9600", 7), std::nullopt, std::nullopt},
    {std::string("3,96\0" "00", 7), 3, std::nullopt},
};

TEST(ParseCommSet, Fields) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE("bytes: " + c.bytes);
        const CommSetFields fields = ParseCommSet(c.bytes);
        const auto port = fields.port ? std::optional<int>(*fields.port) : std::nullopt;
        const auto rate = fields.rate ? std::optional<int>(*fields.rate) : std::nullopt;
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(rate, c.rate);
    }
}

TEST(ParseCommSet, AFieldCutOffByTheReadLimitDoesNotCount) {
    EXPECT_FALSE(ParseCommSet("3,96", false).rate.has_value());
    EXPECT_FALSE(ParseCommSet("3", false).port.has_value());
    EXPECT_EQ(ParseCommSet("3,9600\r\n", false).rate, std::optional<std::int16_t>(9600));
}

TEST(FormatCommSet, Bytes) {
    EXPECT_EQ(FormatCommSet(3, 9600), std::string("\x33\x2C\x39\x36\x30\x30\x0D\x0A"));
    EXPECT_EQ(FormatCommSet(5, 19200), std::string("5,19200\r\n"));
    EXPECT_EQ(FormatCommSet(16, 4800), std::string("16,4800\r\n"));
}

TEST(FormatCommSet, EveryWrittenLineReadsBack) {
    for (int port = 1; port <= 16; ++port) {
        for (int rate : {4800, 9600, 14400, 19200}) {
            const CommSetFields fields = ParseCommSet(FormatCommSet(std::int16_t(port), std::int16_t(rate)));
            ASSERT_TRUE(fields.Complete());
            EXPECT_EQ(*fields.port, port);
            EXPECT_EQ(*fields.rate, rate);
        }
    }
}

class CommSetFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path() const { return QDir(dir.path()).filePath("comm.set"); }
    void Put(const QByteArray& bytes) const {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray Get() const {
        QFile file(Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(CommSetFile, WriteCreatesAndReplacesWhole) {
    EXPECT_TRUE(WriteCommSet(Path(), 3, 9600));
    EXPECT_EQ(Get(), QByteArray("3,9600\r\n"));
    Put(QByteArray(5000, 'x'));
    EXPECT_TRUE(WriteCommSet(Path(), 12, 14400));
    EXPECT_EQ(Get(), QByteArray("12,14400\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"comm.set"});
}

TEST_F(CommSetFile, WriteFailsWhenThePathIsAFolder) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("comm.set"));
    EXPECT_FALSE(WriteCommSet(Path(), 3, 9600));
    EXPECT_TRUE(QFileInfo(Path()).isDir());
}

TEST_F(CommSetFile, ReadingAFolderOrNothingGivesNoFields) {
    EXPECT_FALSE(ReadCommSet(Path()).port.has_value());
    ASSERT_TRUE(QDir(dir.path()).mkdir("comm.set"));
    EXPECT_FALSE(ReadCommSet(Path()).port.has_value());
}

TEST_F(CommSetFile, ReadStopsAtTheLimit) {
    // Fields inside the limit count, whatever follows.
    Put(QByteArray("3,9600\r\n") + QByteArray(4 * 1024 * 1024, '9'));
    EXPECT_EQ(ReadCommSet(Path()).rate, std::optional<std::int16_t>(9600));
    // A first field that runs past the limit is not read.
    Put(QByteArray(int(kCommSetReadLimit) - 1, ' ') + "12,9600\r\n");
    EXPECT_FALSE(ReadCommSet(Path()).port.has_value());
    // Right up to the limit is still the whole file.
    Put(QByteArray(int(kCommSetReadLimit) - 8, ' ') + "3,9600\r\n");
    EXPECT_EQ(ReadCommSet(Path()).port, std::optional<std::int16_t>(3));
}

}  // namespace
}  // namespace qh
