// Save As keeps every byte of a trace header: the fields of the standard
// layout come over in the output byte order whether the header list
// describes them or not, and only the fields Save As must change differ.
#include "jobstest.h"

#include "sgyfile.h"

#include <segyio/segy.h>

#include <cstring>
#include <vector>

namespace {

const int kNs = 6;

// Where the standard trace-header fields start, as the other library
// numbers them, in byte order; each ends where the next begins. Bytes 219-224 are left to
// the three words of the source energy direction, bytes 233-240 to the
// header name (characters).
const int kFields[] = {
    SEGY_TR_SEQ_LINE, SEGY_TR_SEQ_FILE, SEGY_TR_FIELD_RECORD, SEGY_TR_NUMBER_ORIG_FIELD,
    SEGY_TR_ENERGY_SOURCE_POINT, SEGY_TR_ENSEMBLE, SEGY_TR_NUM_IN_ENSEMBLE, SEGY_TR_TRACE_ID,
    SEGY_TR_SUMMED_TRACES, SEGY_TR_STACKED_TRACES, SEGY_TR_DATA_USE, SEGY_TR_OFFSET, SEGY_TR_RECV_GROUP_ELEV,
    SEGY_TR_SOURCE_SURF_ELEV, SEGY_TR_SOURCE_DEPTH, SEGY_TR_RECV_DATUM_ELEV, SEGY_TR_SOURCE_DATUM_ELEV,
    SEGY_TR_SOURCE_WATER_DEPTH, SEGY_TR_GROUP_WATER_DEPTH, SEGY_TR_ELEV_SCALAR, SEGY_TR_SOURCE_GROUP_SCALAR,
    SEGY_TR_SOURCE_X, SEGY_TR_SOURCE_Y, SEGY_TR_GROUP_X, SEGY_TR_GROUP_Y, SEGY_TR_COORD_UNITS,
    SEGY_TR_WEATHERING_VELO, SEGY_TR_SUBWEATHERING_VELO, SEGY_TR_SOURCE_UPHOLE_TIME, SEGY_TR_GROUP_UPHOLE_TIME,
    SEGY_TR_SOURCE_STATIC_CORR, SEGY_TR_GROUP_STATIC_CORR, SEGY_TR_TOT_STATIC_APPLIED, SEGY_TR_LAG_A,
    SEGY_TR_LAG_B, SEGY_TR_DELAY_REC_TIME, SEGY_TR_MUTE_TIME_START, SEGY_TR_MUTE_TIME_END,
    SEGY_TR_SAMPLE_COUNT, SEGY_TR_SAMPLE_INTER, SEGY_TR_GAIN_TYPE, SEGY_TR_INSTR_GAIN_CONST,
    SEGY_TR_INSTR_INIT_GAIN, SEGY_TR_CORRELATED, SEGY_TR_SWEEP_FREQ_START, SEGY_TR_SWEEP_FREQ_END,
    SEGY_TR_SWEEP_LENGTH, SEGY_TR_SWEEP_TYPE, SEGY_TR_SWEEP_TAPERLEN_START, SEGY_TR_SWEEP_TAPERLEN_END,
    SEGY_TR_TAPER_TYPE, SEGY_TR_ALIAS_FILT_FREQ, SEGY_TR_ALIAS_FILT_SLOPE, SEGY_TR_NOTCH_FILT_FREQ,
    SEGY_TR_NOTCH_FILT_SLOPE, SEGY_TR_LOW_CUT_FREQ, SEGY_TR_HIGH_CUT_FREQ, SEGY_TR_LOW_CUT_SLOPE,
    SEGY_TR_HIGH_CUT_SLOPE, SEGY_TR_YEAR_DATA_REC, SEGY_TR_DAY_OF_YEAR, SEGY_TR_HOUR_OF_DAY,
    SEGY_TR_MIN_OF_HOUR, SEGY_TR_SEC_OF_MIN, SEGY_TR_TIME_BASE_CODE, SEGY_TR_WEIGHTING_FAC,
    SEGY_TR_GEOPHONE_GROUP_ROLL1, SEGY_TR_GEOPHONE_GROUP_FIRST, SEGY_TR_GEOPHONE_GROUP_LAST, SEGY_TR_GAP_SIZE,
    SEGY_TR_OVER_TRAVEL, SEGY_TR_CDP_X, SEGY_TR_CDP_Y, SEGY_TR_INLINE, SEGY_TR_CROSSLINE, SEGY_TR_SHOT_POINT,
    SEGY_TR_SHOT_POINT_SCALAR, SEGY_TR_MEASURE_UNIT, SEGY_TR_TRANSDUCTION_MANT, SEGY_TR_TRANSDUCTION_EXP,
    SEGY_TR_TRANSDUCTION_UNIT, SEGY_TR_DEVICE_ID, SEGY_TR_SCALAR_TRACE_HEADER, SEGY_TR_SOURCE_TYPE,
    SEGY_TR_SOURCE_ENERGY_DIR_MANT, SEGY_TR_SOURCE_MEASURE_MANT, SEGY_TR_SOURCE_MEASURE_EXP,
    SEGY_TR_SOURCE_MEASURE_UNIT, SEGY_TR_UNASSIGNED1,
};
const int kNFields = int(sizeof kFields / sizeof kFields[0]);

// A header with no zero byte; the words a reader needs to open the file
// (SU: samples and interval) hold what they must.
void fullHeader(int i, unsigned char* h)
{
    for (int k = 0; k < 240; ++k)
        h[k] = (unsigned char)((k * 37 + i * 11) % 255 + 1);
}

class SaveAsHdrBytes : public jobs::JobTest {
protected:
    // Every trace of f saved as IEEE singles; the output's bytes.
    QByteArray saveAll(SeisFile* f, int fmt = 5)
    {
        const QString out = path("o.sgy");
        EXPECT_EQ(jobs::runToEnd(new SaveAsWorker(f, out, "Trace #", 1, f->Nt(), 0, 0, 100, fmt, false)), "");
        return readAll(out);
    }

    // Each output header against the stored one of its trace (inFlag its
    // byte order), field by field.
    static void expectFieldsKept(const QByteArray& out, const QByteArray& in, long long inFirst, int inStep,
                                 int inFlag, int nt)
    {
        const int outStep = 240 + 4 * kNs;
        ASSERT_EQ(out.size(), 3600 + qsizetype(nt) * outStep);
        for (int i = 0; i < nt; ++i) {
            SCOPED_TRACE(i);
            const auto* src = reinterpret_cast<const unsigned char*>(in.constData() + inFirst + qsizetype(i) * inStep);
            const char* o = out.constData() + 3600 + qsizetype(i) * outStep;
            for (int k = 0; k < kNFields - 1; ++k) {
                const int pos = kFields[k];
                const int width = kFields[k + 1] - pos;
                if (pos == SEGY_TR_SOURCE_ENERGY_DIR_MANT)
                    continue;
                const uint64_t v = fx::get(reinterpret_cast<const unsigned char*>(o), pos, width, 1);
                if (pos == SEGY_TR_SAMPLE_COUNT)
                    EXPECT_EQ(v, uint64_t(kNs));
                else if (pos == SEGY_TR_WEIGHTING_FAC)
                    EXPECT_EQ(v, 0u);
                else
                    EXPECT_EQ(v, fx::get(src, pos, width, inFlag)) << "field at byte " << pos;
            }
            // The source energy direction: three 16-bit words.
            for (int pos : {219, 221, 223})
                EXPECT_EQ(fx::get2(o, pos, 1), int16_t(fx::get(src, pos, 2, inFlag))) << pos;
            EXPECT_EQ(QByteArray(o + 232, 8), QByteArray(reinterpret_cast<const char*>(src) + 232, 8));
        }
    }
};

TEST_F(SaveAsHdrBytes, EveryFieldOfBothByteOrdersReadsBackAndTheHeaderNameStays)
{
    for (int flag : {1, 0}) {
        for (int revision : {0, 2}) {
            SCOPED_TRACE(QString("flag %1 revision %2").arg(flag).arg(revision).toStdString());
            fx::Sgy s;
            s.flag = flag;
            s.fmt = 5;
            s.ns = kNs;
            s.nt = 4;
            s.revision = revision;
            s.header = [revision](int i, unsigned char* h) {
                fullHeader(i, h);
                if (revision == 2)
                    std::memcpy(h + 232, "SEG00000", 8);
            };
            const QByteArray in = fx::build(s);
            auto f = open<SgyFile>(write(in, QString("in%1%2.sgy").arg(flag).arg(revision)));
            ASSERT_EQ(f->Nt(), 4);
            for (int fmt : {5, 1}) {
                const QByteArray out = saveAll(f.get(), fmt);
                expectFieldsKept(out, in, 3600, 240 + 4 * kNs, flag, 4);
                if (revision == 2) {
                    EXPECT_EQ(out.mid(3600 + 232, 8), QByteArray("SEG00000"));
                }
                if (flag == 1) {
                    // Big-endian: the same header but for the samples per
                    // trace and the weighting factor.
                    for (int i = 0; i < 4; ++i) {
                        QByteArray a = out.mid(3600 + i * (240 + 4 * kNs), 240);
                        QByteArray b = in.mid(3600 + i * (240 + 4 * kNs), 240);
                        for (int p : {114, 115, 168, 169})
                            a[p] = b[p] = 0;
                        EXPECT_EQ(a, b) << "trace " << i;
                    }
                }
            }
        }
    }
}

TEST_F(SaveAsHdrBytes, SuHeadersComeOverInTheOutputByteOrder)
{
    fx::Su s;
    s.flag = 0;
    s.ns = kNs;
    s.nt = 3;
    s.header = [](int i, unsigned char* h) {
        fullHeader(i, h);
        fx::put2(h, 115, kNs, 0);
        fx::put2(h, 117, 2000, 0);
    };
    const QByteArray in = fx::build(s);
    auto f = open<SuFile>(write(in, "in.su"));
    ASSERT_EQ(f->Nt(), 3);
    expectFieldsKept(saveAll(f.get()), in, 0, 240 + 4 * kNs, 0, 3);
}

} // namespace
