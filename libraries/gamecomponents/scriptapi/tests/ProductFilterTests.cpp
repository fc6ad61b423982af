/*
 * Tests GSOProductFilter, which accepts products one by one or through their category, against
 * real asset specs loaded from the test data. The suite loads the database once, and each test
 * then looks up its specs afresh as fixture members. Saved records are handled as plain byte
 * vectors: one helper writes a filter out, another reads bytes back, and two more assemble damaged
 * records by hand. A log capture lets the tests count the lines that a read reports.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "LogContextCapture.h"
#include "SpecAssetDatabase.h"
#include "kinds/SpecKinds.h"
#include "objects/MapKindSpecFactories.h"
#include "products/GSOProductFilter.h"
#include "products/ProductAssetSpec.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"

namespace {

constexpr KUID kBulkGoods{400, 501, 0};
constexpr KUID kCrates{400, 502, 0};
constexpr KUID kCoal{400, 511, 0};
constexpr KUID kGravel{400, 512, 0};
constexpr KUID kParcels{400, 514, 0};

class ProductFilterTest : public ::testing::Test
{
public:
    // Runs once before the first fixture object is built. The spec members below look up assets in
    // their initialisers, so the database must be ready by then.
    static void SetUpTestSuite()
    {
        vosktest::SpecAssetDatabase& database = vosktest::SpecAssetDatabase::Ensure(
            std::string(VOSK_SOURCE_DIR) + "/libraries/gamecomponents/scriptapi/tests/data",
            {"bulkgoods", "crates", "coal", "gravel", "parcels", "yardcommand", "yarddriver", "yardrule", "yardconsist"}, [](SpecsManager& manager) {
                RegisterMapKindSpecFactories(manager);
                RegisterSpecFactories(manager);
            });
        ASSERT_TRUE(database.Ready());
    }

protected:
    void SetUp() override
    {
        // An empty reference means the asset was not found. A fatal failure here skips the test
        // body, so the tests can use the specs unchecked.
        ASSERT_TRUE(coal && gravel && parcels);
        ASSERT_TRUE(bulk && crates);
    }
    static std::vector<uint8_t> Written(const GSOProductFilter& filter)
    {
        CXStreamDynamicBuffer out;
        filter.Write(out);
        return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
    }
    // The bytes are taken by value, so the stream has storage of its own that lasts until Read
    // returns.
    static bool ReadInto(GSOProductFilter& filter, std::vector<uint8_t> bytes)
    {
        CXStreamStaticBuffer in;
        in.Attach(bytes.data(), bytes.size(), bytes.size());
        return filter.Read(in);
    }
    static void PutU32(std::vector<uint8_t>& out, uint32_t v)
    {
        // Lowest byte first: 0x10000000 is stored as 00 00 00 10.
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    }
    static void PutKUID(std::vector<uint8_t>& out, const KUID& kuid)
    {
        uint32_t packed = 0;
        int32_t content = 0;
        kuid.GetPacked(packed, content);
        // The content number is written before the packed word, the reverse of the order in which
        // GetPacked fills them. Each KUID takes eight bytes.
        PutU32(out, uint32_t(content));
        PutU32(out, packed);
    }

    SpecReference coal = FindProductSpec(kCoal);
    SpecReference gravel = FindProductSpec(kGravel);
    SpecReference parcels = FindProductSpec(kParcels);
    SpecReference bulk = FindProductCategorySpec(kBulkGoods);
    SpecReference crates = FindProductCategorySpec(kCrates);
    vosktest::LogContextCapture log;
};

} // namespace

// A category takes every product of it; products are taken one by one.
TEST_F(ProductFilterTest, ProductsAreAcceptedByThemselvesOrByTheirCategory)
{
    GSOProductFilter filter;
    filter.AddCategory(bulk);
    EXPECT_TRUE(filter.DoesAcceptProduct(coal));
    EXPECT_TRUE(filter.DoesAcceptProduct(gravel));
    EXPECT_FALSE(filter.DoesAcceptProduct(parcels));
    EXPECT_TRUE(filter.DoesAcceptCategory(bulk));
    EXPECT_FALSE(filter.DoesAcceptCategory(crates));
    // Accepting by category does not list the products, so this stays empty although coal and
    // gravel are accepted.
    EXPECT_TRUE(filter.Products().empty());
    EXPECT_FALSE(filter.DoesAcceptProduct(SpecReference()));

    filter.AddProduct(parcels);
    // Adding the same product twice keeps one entry, so the single removal below is enough to have
    // it refused.
    filter.AddProduct(parcels);
    EXPECT_EQ(filter.Products().size(), 1u);
    EXPECT_TRUE(filter.DoesAcceptProduct(parcels));
    filter.RemoveProduct(coal); // absent: nothing changes
    EXPECT_EQ(filter.Products().size(), 1u);
    filter.RemoveProduct(parcels);
    EXPECT_FALSE(filter.DoesAcceptProduct(parcels));
}

// The intersection accepts exactly what both accept.
TEST_F(ProductFilterTest, AnIntersectionAcceptsWhatBothAccept)
{
    GSOProductFilter a, b, r;
    a.AddProduct(parcels);
    a.AddCategory(bulk);
    b.AddProduct(coal);
    // Coal is listed only in b, but a accepts it through its category, so it becomes a product of
    // the result. Parcels drop out because b lacks them, and the category because b takes only one
    // product of it.
    r.SetIntersection(a, b);
    ASSERT_EQ(r.Products().size(), 1u);
    EXPECT_EQ(r.Products().begin()->first, coal.Get());
    EXPECT_TRUE(r.Categories().empty());
    for (const SpecReference* p : {&coal, &gravel, &parcels})
        EXPECT_EQ(r.DoesAcceptProduct(*p), a.DoesAcceptProduct(*p) && b.DoesAcceptProduct(*p));

    // Copying or appending a filter to itself changes nothing.
    a.CopyFrom(a);
    // The source and the target are the same object here, so Append must cope with reading the
    // lists it adds to.
    a.Append(a);
    EXPECT_EQ(a.Products().size(), 1u);
    EXPECT_EQ(a.Categories().size(), 1u);
    r.Append(a);
    // Coal from the intersection plus parcels from a; the category comes over as well.
    EXPECT_EQ(r.Products().size(), 2u);
    EXPECT_EQ(r.Categories().size(), 1u);
}

// The saved form reads back equal, byte for byte.
TEST_F(ProductFilterTest, TheSavedFormReadsBackEqual)
{
    GSOProductFilter filter;
    filter.AddProduct(coal);
    filter.AddProduct(parcels);
    filter.AddCategory(crates);
    const std::vector<uint8_t> bytes = Written(filter);
    // Version, product count, two products of 8 bytes, category count and one category: 36 bytes.
    ASSERT_EQ(bytes.size(), 4u + 4u + 2 * 8u + 4u + 8u);
    GSOProductFilter copy;
    ASSERT_TRUE(ReadInto(copy, bytes));
    EXPECT_EQ(Written(copy), bytes);
    EXPECT_TRUE(copy.DoesAcceptProduct(coal));
    EXPECT_TRUE(copy.DoesAcceptCategory(crates));
    EXPECT_FALSE(copy.DoesAcceptProduct(gravel));
}

// An unknown version, a count the record cannot hold and a record cut short
// are refused whole: one error line, the filter as it was, and the caller
// told not to read on. Missing assets are dropped one line each.
TEST_F(ProductFilterTest, DamagedOrUnknownRecordsLeaveTheFilterAsItWas)
{
    GSOProductFilter filter;
    // Gravel appears in none of the damaged records, which carry coal, so even a partly applied
    // read would show.
    filter.AddProduct(gravel);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* line;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> b;
        PutU32(b, 1);
        cases.push_back({"version 1", b, "GSOProductFilter::Read> unknown file format version 1"});
    }
    {
        std::vector<uint8_t> b;
        PutU32(b, 0);
        // At eight bytes each, this count would need 2 GiB, and only one product follows.
        PutU32(b, 0x10000000); // far more records than bytes
        PutKUID(b, kCoal);
        cases.push_back({"count beyond the bytes", b, "damaged record"});
    }
    {
        std::vector<uint8_t> b;
        PutU32(b, 0);
        PutU32(b, 1);
        PutKUID(b, kCoal); // no category count
        cases.push_back({"cut short", b, "damaged record"});
    }
    for (const Case& c : cases) {
        // Cleared for each case, because the check below wants exactly one line per refused
        // record.
        log.lines.clear();
        EXPECT_FALSE(ReadInto(filter, c.bytes)) << c.what;
        EXPECT_TRUE(log.Has(c.line)) << c.what;
        EXPECT_EQ(log.lines.size(), 1u) << c.what;
        ASSERT_EQ(filter.Products().size(), 1u) << c.what;
        EXPECT_EQ(filter.Products().begin()->first, gravel.Get()) << c.what;
    }

    std::vector<uint8_t> missing;
    PutU32(missing, 0);
    PutU32(missing, 2);
    // One missing and one known product, then a missing category: the read must step over the gaps
    // and stay aligned.
    PutKUID(missing, KUID(400, 900, 0));
    PutKUID(missing, kCoal);
    PutU32(missing, 1);
    PutKUID(missing, KUID(400, 901, 0));
    log.lines.clear();
    ASSERT_TRUE(ReadInto(filter, missing));
    EXPECT_TRUE(log.Has("GSOProductFilter::Read> missing product asset <kuid:400:900>"));
    EXPECT_TRUE(log.Has("GSOProductFilter::Read> missing product category asset <kuid:400:901>"));
    // Gravel is gone and only coal remains: a successful read replaces the filter's contents
    // instead of adding to them.
    ASSERT_EQ(filter.Products().size(), 1u);
    EXPECT_EQ(filter.Products().begin()->first, coal.Get());
    EXPECT_TRUE(filter.Categories().empty());
}
