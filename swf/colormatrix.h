#pragma once
// The colour matrix of colour-adjusting filters: a 5 x 5 float matrix in the order red, green,
// blue, alpha, offset (row i gives output channel i from the input channels and 1), its last row
// always 0, 0, 0, 0, 1. It is built from four adjustments (brightness, contrast, saturation, hue
// in degrees) and, for matrices built so, gives them back. The adjust-colour record's difference
// (filter tweens) goes through it.
//
// Thread safety: a plain value; const functions may run on several threads at once.

#include <array>

class ColorMatrix {
public:
    ColorMatrix();  // the identity

    // The twenty floats of an adjust-colour record (rows red, green, blue, alpha) become the first
    // four rows; the last row becomes 0, 0, 0, 0, 1.
    void SetMatrix(const float values[20]);
    // The first four rows, row by row.
    void GetMatrix(float values[20]) const;
    // this = this x other.
    void Multiply(const ColorMatrix& other);

    // Each multiplies in its matrix; values are clamped first (brightness, contrast and saturation
    // to -100..100, hue to -180..180) and an adjustment below 0.000001 in magnitude does nothing.
    void AdjustBrightness(float value);
    void AdjustContrast(float value);
    void AdjustSaturation(float value);
    void AdjustHue(float degrees);
    // Identity, then hue, contrast, brightness and saturation, in this order. A NaN adjustment does
    // nothing.
    void Adjust(float brightness, float contrast, float saturation, float hue);
    // The four values of a matrix Adjust built, each rounded to three decimals. Other matrices give
    // what the formulas yield; a value that comes out NaN or infinite reads as 0.
    void ToAdjustments(float& brightness, float& contrast, float& saturation, float& hue) const;

    float m[5][5];
};

// Half away from zero to the given number of decimals.
double RoundToDigits(double value, int digits);
double ClampSymmetric(double value, double limit);

// The colour-matrix difference of filter tweens: the adjustments of a minus those of b, built back
// into a matrix (out: twenty floats).
void ColorMatrixDifference(const float a[20], const float b[20], float out[20]);
