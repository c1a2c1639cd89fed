/*
 * Lowers what a row iterator appears to offer by wrapping it in a forwarder whose base class is a
 * narrower interface. restrictRowIterator() picks the wrapper or hands the iterator back, and a
 * wrapper passes each call straight on, so region and row position stay in the inner iterator
 * alone. The caller must go on with the returned pointer, since a wrapper deletes the inner
 * iterator along with itself.
 */
#include "tests/support/row_iterator_views.h"

#include <memory>

namespace PixaTest {
namespace {

// Forwards the operations of Base to an owned iterator of type Inner.
template <class Base, class Inner>
class ForwardingRows : public Base {
public:
    explicit ForwardingRows(Inner* inner) : m_inner(inner) {}

    int bytesPerRow() override { return m_inner->bytesPerRow(); }
    void readRow(Pixa::DataBuffer& row) override { m_inner->readRow(row); }
    bool nextRow() override { return m_inner->nextRow(); }
    int numRows() override { return m_inner->numRows(); }
    int rowLength() override { return m_inner->rowLength(); }
    void start() override { m_inner->start(); }
    void finish() override { m_inner->finish(); }

protected:
    std::unique_ptr<Inner> m_inner;
};

using PlainRows = ForwardingRows<Pixa::RowIteratorInterface, Pixa::RowIteratorInterface>;

class RegionRows : public ForwardingRows<Pixa::SubRegionRowIteratorInterface, Pixa::SubRegionRowIteratorInterface> {
public:
    using ForwardingRows::ForwardingRows;

    void resetRegion() override { m_inner->resetRegion(); }
    void setStart(int row, int column) override { m_inner->setStart(row, column); }
    void getStart(int& row, int& column) override { m_inner->getStart(row, column); }
    void setEnd(int lastRow, int lastColumn) override { m_inner->setEnd(lastRow, lastColumn); }
    void getEnd(int& lastRow, int& lastColumn) override { m_inner->getEnd(lastRow, lastColumn); }
};

}  // namespace

Pixa::RowIteratorInterface* restrictRowIterator(Pixa::SubRegionRowIteratorInterface* rows,
                                                RowIteratorKind kind)
{
    switch (kind) {
    case RowIteratorKind::kPlain:
        return new PlainRows(rows);
    case RowIteratorKind::kSubRegion:
        // A wrapper is needed only when the iterator can subsample too; one that offers just
        // regions already passes for this kind.
        if (dynamic_cast<Pixa::SubSamplingRowIteratorInterface*>(rows))
            return new RegionRows(rows);
        return rows;
    case RowIteratorKind::kSubSampling:
        break;
    }
    // Nothing is added here: an iterator without subsampling comes back without it.
    return rows;
}

}  // namespace PixaTest
