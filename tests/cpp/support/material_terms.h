// Checks shared by the tests of the dispersion models.
#ifndef CALVERA_TEST_MATERIAL_TERMS_H
#define CALVERA_TEST_MATERIAL_TERMS_H

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calvera.h"

namespace calvera_test {

// A term the library must refuse, put second in a material after a good
// constant: the evaluation is refused as a bad argument, the fault names
// the second term (index 1) and the output is NaN.
inline void expect_second_term_refused(int32_t model_code, const std::vector<double> &p,
                                       const std::string &what) {
    const int32_t model[2] = {CALVERA_MODEL_CONSTANT_PERMITTIVITY, model_code};
    const int32_t role[2] = {CALVERA_TERM_ADDS_OWN, CALVERA_TERM_ADDS_PERMITTIVITY};
    std::vector<double> params = {2.0, 0.0};
    params.insert(params.end(), p.begin(), p.end());
    const int32_t offset[3] = {0, 2, static_cast<int32_t>(params.size())};
    const double range[4] = {0.0, INFINITY, 0.0, INFINITY};
    const calvera_material m{2, model, role, offset, params.data(), range};
    const double l = 0.5;
    calvera_complex eps;
    int32_t status = -99, fault = -99;
    EXPECT_EQ(calvera_material_evaluate(&m, 1, &l, &eps, nullptr, &status, &fault),
              CALVERA_BAD_ARGUMENT)
        << what;
    EXPECT_EQ(status, CALVERA_BAD_ARGUMENT) << what;
    EXPECT_EQ(fault, 1) << what;
    EXPECT_TRUE(std::isnan(eps.re)) << what;
}

}  // namespace calvera_test

#endif
