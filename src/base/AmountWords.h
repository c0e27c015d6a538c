#pragma once

#include <QString>

#include "base/Amount.h"

namespace tolvane {

// An amount in the capital numerals of Chinese bills (价税合计（大写）), rounded
// to whole cents first (halves away from zero), as the rules for filling in
// bills write it:
//  - 壹贰叁肆伍陆柒捌玖 with 拾佰仟 inside a group of four and 万, 亿 between
//    groups (万亿 above 亿); 拾 always has its digit (壹拾).
//  - One 零 for each run of zeros between two digits that are not zero, also
//    when the run crosses 万 or 亿 (107,000.53: 壹拾万零柒仟圆伍角叁分); none
//    for zeros at the end of the yuan, nor for a zero yuan digit before 角.
//  - 圆, then 整 when there are neither 角 nor 分; no 整 after 角 or 分.
//  - 角 zero and 分 not: 零 after 圆 (325.04: 叁佰贰拾伍圆零肆分).
//  - Below one yuan there is no 圆 (0.50: 伍角); zero is 零圆整.
//  - 负 before a negative amount.
QString AmountInWords(Amount amount);

}  // namespace tolvane
