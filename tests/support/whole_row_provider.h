#pragma once
// The row providers of tests and benchmarks that hand out whole rows once, without spans,
// need only their rows, size and model of their own.
#include "imaging/core/pipeline/row_provider.h"

namespace PixaTest {

class WholeRowProvider : public Pixa::RowProviderInterface {
public:
    bool hasSpans() override { return false; }
    bool getNextSpan(int& start, int& length) override
    {
        start = 0;
        length = size().width;
        return true;
    }
    void reset() override {}
    int numSpans() override { return 1; }
    bool isValid() override { return true; }
};

}  // namespace PixaTest
