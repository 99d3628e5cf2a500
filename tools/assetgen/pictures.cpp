// The six gauge pictures. Each is a small scene of shaded surfaces: a
// surface gives its normal, the light comes from the upper left and in
// front, and metal reflects a studio surround (bright above, dark below)
// while plastic and glass take diffuse light and a soft highlight.
#include "assetgen.h"
#include "detmath.h"

namespace assetgen {
namespace {

struct V3 {
    double x, y, z;
};
V3 Norm(V3 v) {
    const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Image axes: x right, y down, z out of the picture towards the viewer.
const V3 kLight = Norm({-0.45, -0.8, 1.0});
const V3 kHalf = Norm({kLight.x, kLight.y, kLight.z + 1.0});  // towards light and viewer

const Rgb kBlack{0, 0, 0};

// The normal of a surface whose slope (outward component along a unit
// direction (dx, dy) in the picture plane) is `tilt`.
V3 Tilted(double dx, double dy, double tilt) {
    tilt = std::max(-0.98, std::min(0.98, tilt));
    return {dx * tilt, dy * tilt, std::sqrt(1.0 - tilt * tilt)};
}

// Brightness of the surround seen in mirror direction r.
double Surround(V3 r) {
    const double up = -r.y;  // +1 straight up
    double e = 0.05 + 0.95 * dm::smoothstep(-0.15, 0.55, up);
    e *= 0.8 + 0.2 * dm::smoothstep(-0.6, 0.3, -r.x);  // window to the upper left
    const double lamp = std::max(0.0, Dot(r, kLight));
    e += 1.6 * dm::pow(lamp, 60.0);
    return e * 0.85;
}

V3 Mirror(V3 n) { return {2 * n.z * n.x, 2 * n.z * n.y, 2 * n.z * n.z - 1.0}; }

// Polished or satin metal of the given tint.
Rgb Metal(V3 n, Rgb tint, double satin) {
    const V3 r = Mirror(n);
    // Satin metal blurs the surround: average it with a sideways-shifted look-up.
    const double env = dm::mix(Surround(r), 0.5 * (Surround(Norm({r.x + 0.35, r.y, r.z})) +
                                                   Surround(Norm({r.x - 0.35, r.y, r.z}))),
                               satin);
    const double diffuse = std::max(0.0, Dot(n, kLight));
    return tint * (0.75 * env + 0.12 * diffuse + 0.02);
}

// Dielectric surface: ambient, diffuse, and a white highlight.
Rgb Plastic(V3 n, Rgb base, double gloss, double shininess) {
    const double diffuse = std::max(0.0, Dot(n, kLight));
    const double sheen = dm::pow(std::max(0.0, Dot(n, kHalf)), shininess);
    const double w = gloss * sheen;
    return base * (0.18 + 0.95 * diffuse) + Rgb{w, w, w};
}

double Hypot(double x, double y) { return std::sqrt(x * x + y * y); }

// Signed distance to a rounded rectangle (negative inside).
double RoundRect(double x, double y, double x0, double y0, double x1, double y1, double radius) {
    const double cx = 0.5 * (x0 + x1), cy = 0.5 * (y0 + y1);
    const double hx = 0.5 * (x1 - x0) - radius, hy = 0.5 * (y1 - y0) - radius;
    const double qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
    const double outside = Hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

// Outward unit direction of the rounded rectangle's nearest edge at (x, y).
void RoundRectDir(double x, double y, double x0, double y0, double x1, double y1, double radius, double* dx,
                  double* dy) {
    const double cx = 0.5 * (x0 + x1), cy = 0.5 * (y0 + y1);
    const double hx = 0.5 * (x1 - x0) - radius, hy = 0.5 * (y1 - y0) - radius;
    const double sx = x < cx ? -1.0 : 1.0, sy = y < cy ? -1.0 : 1.0;
    const double qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
    if (qx > 0 && qy > 0) {
        const double l = Hypot(qx, qy);
        *dx = sx * qx / l;
        *dy = sy * qy / l;
    } else if (qx > qy) {
        *dx = sx;
        *dy = 0;
    } else {
        *dx = 0;
        *dy = sy;
    }
}

Bytes Finish(const Scene& scene, int w, int h) { return EncodeBmp8(Render(scene, w, h)); }

}  // namespace

// ---- lamps ------------------------------------------------------------------

namespace {

// A round lamp in a silver bezel, lettered on its lens: the GEN lamp's look,
// in the colours and legend of each lamp.
struct LampStyle {
    const char* legend;
    double legendSize;
    Rgb unlitCentre, unlitEdge, litCentre, litEdge;
    Rgb inkUnlit, inkLit, glowTint;
};

Bytes RoundLamp(const LampStyle& style, bool lit) {
    constexpr double kCx = 32.5, kCy = 32.5;
    constexpr double kBezelOut = 31.4, kBezelIn = 24.2, kLens = 22.6;
    const TextMask legend(FontPath("DejaVuSans-Bold.ttf"), style.legendSize, 0.6, style.legend, kCx, kCy + 0.5);
    const TextMask halo = legend.Blurred(1.3);

    const Rgb silver{0.80, 0.81, 0.84};
    const Rgb unlitCentre = style.unlitCentre, unlitEdge = style.unlitEdge;
    const Rgb litCentre = style.litCentre, litEdge = style.litEdge;
    const Rgb inkUnlit = style.inkUnlit, inkLit = style.inkLit, glowTint = style.glowTint;

    Scene scene = [=](double x, double y) -> Rgb {
        const double dx = x - kCx, dy = y - kCy, r = Hypot(dx, dy);
        const double ux = r > 0 ? dx / r : 0, uy = r > 0 ? dy / r : 0;
        if (r > kBezelOut) return kBlack;
        if (r >= kBezelIn) {
            // Rounded ring: slopes in towards the lens, flat crown, rolls off outside.
            const double t = (r - kBezelIn) / (kBezelOut - kBezelIn);
            const double u = 2.0 * t - 1.0;
            const double tilt = (u < 0 ? -1.0 : 1.0) * 0.92 * dm::pow(std::abs(u), 1.7);
            Rgb c = Metal(Tilted(ux, uy, tilt), silver, 0.35);
            // Fine turning marks on the crown.
            c = c * (1.0 + 0.035 * dm::sin2pi(r * 2.6));
            return c;
        }
        if (r >= kLens) {
            // Shadowed gap between bezel and lens.
            const double t = (r - kLens) / (kBezelIn - kLens);
            const double v = 0.004 + 0.01 * t;
            return {v, v, v};
        }
        // Domed lens.
        const double rr = r / kLens;
        Rgb face = lit ? lerp(litCentre, litEdge, dm::pow(rr, 1.6)) : lerp(unlitCentre, unlitEdge, dm::pow(rr, 1.4));
        // Prismatic rings moulded into the lens catch the light.
        const double rings = 0.5 + 0.5 * dm::cos2pi(r / 2.4);
        face = face * (0.92 + 0.10 * rings);
        const double ink = legend.At(x, y);
        if (lit) {
            const double glow = halo.At(x, y);
            face = face + glowTint * glow;
            face = lerp(face, inkLit, ink);
        } else {
            face = lerp(face, inkUnlit, ink);
        }
        // Reflections on the glass: a sharp glint of the lamp above and a
        // faint crescent of the window along the upper-left rim.
        const V3 n = Tilted(ux, uy, 0.55 * rr);
        const double glint = dm::pow(std::max(0.0, Dot(n, kHalf)), 400.0);
        const double crescent = dm::smoothstep(0.62, 0.86, rr) * dm::smoothstep(0.98, 0.9, rr) *
                                dm::smoothstep(0.3, 0.85, -(0.5 * ux + 0.85 * uy));
        const double refl = 1.3 * glint + (lit ? 0.10 : 0.05) * crescent;
        // Edge of the lens darkens where it meets the gap.
        face = face * (0.55 + 0.45 * dm::smoothstep(kLens, kLens - 1.6, r));
        return face + Rgb{refl, refl, refl};
    };
    return Finish(scene, 65, 65);
}

}  // namespace

// The red GEN warning lamp.
Bytes LampPicture(bool lit) {
    const LampStyle gen{"GEN", 16.5,
                        {0.090, 0.006, 0.005}, {0.030, 0.002, 0.002}, {1.00, 0.050, 0.025}, {0.50, 0.008, 0.005},
                        {0.004, 0.002, 0.002}, {1.00, 0.86, 0.78}, {0.50, 0.16, 0.08}};
    return RoundLamp(gen, lit);
}

// The green PUMP lamp: the fuel pump runs.
Bytes PumpLightPicture(bool lit) {
    const LampStyle pump{"PUMP", 11.5,
                         {0.006, 0.060, 0.012}, {0.002, 0.020, 0.004}, {0.10, 0.95, 0.22}, {0.02, 0.42, 0.06},
                         {0.002, 0.004, 0.002}, {0.90, 1.00, 0.88}, {0.12, 0.45, 0.14}};
    return RoundLamp(pump, lit);
}

// The amber START lamp: a start is engaged.
Bytes StartLightPicture(bool lit) {
    const LampStyle start{"START", 10.5,
                          {0.080, 0.042, 0.004}, {0.028, 0.014, 0.002}, {1.00, 0.62, 0.06}, {0.50, 0.24, 0.01},
                          {0.004, 0.003, 0.002}, {1.00, 0.95, 0.80}, {0.50, 0.30, 0.05}};
    return RoundLamp(start, lit);
}

// ---- rocker switch ---------------------------------------------------------

Bytes RockerPicture(bool on) {
    // A moulded housing, the opening in it, and the paddle that rocks about
    // a horizontal pivot. The half away from the pressed side stands proud
    // of the housing. The eye is a little above the switch, so the end face
    // of a proud upper end shows above it, and the inner wall of the
    // opening shows below a pressed lower end.
    constexpr double hx0 = 5, hy0 = 3, hx1 = 51, hy1 = 66, hr = 6;
    constexpr double ox0 = 10.5, oy0 = 8.5, ox1 = 45.5, oy1 = 60.5, orad = 3;
    constexpr double px0 = 12, py0 = 11, px1 = 44, py1 = 58.5, prad = 2.5;
    constexpr double pivot = 0.5 * (py0 + py1);
    constexpr double kEndFace = 2.4;
    const std::string bold = FontPath("DejaVuSans-Bold.ttf");
    const TextMask onText(bold, 12.5, 0.3, "ON", 28, 0.5 * (py0 + pivot) + 0.5);
    const TextMask offText(bold, 11.5, 0.2, "OFF", 28, 0.5 * (pivot + py1) - 0.5);

    const Rgb housing{0.030, 0.030, 0.032};
    const Rgb paddle{0.20, 0.20, 0.205};
    // The legend of the selected position is bright paint that reads even
    // down in the shadow of the pressed half; the other one is dull grey
    // paint, there to be found but not to catch the eye.
    const Rgb bright{0.97, 0.97, 0.92};
    const Rgb dull{0.30, 0.30, 0.30};

    Scene scene = [=](double x, double y) -> Rgb {
        const bool upperHalf = y < pivot;
        const bool proud = on ? !upperHalf : upperHalf;
        // The proud end is nearer the eye, so it looks a little larger:
        // measure the paddle in coordinates shrunk towards the pivot there.
        const double reach = proud ? dm::clamp01(std::abs(y - pivot) / (0.5 * (py1 - py0))) : 0.0;
        // The pressed half lies further off, so it looks narrower: a dark strip
        // of the well shows down each side of it.
        const double wx = 28.0 + (x - 28.0) / (proud ? 1.0 + 0.07 * reach : 0.93);
        const double wy = pivot + (y - pivot) / (proud ? 1.06 : 1.0);
        const double dp = RoundRect(wx, wy, px0, py0, px1, py1, prad);

        if (dp <= 0) {
            // Paddle face: the pressed half lies flat and deep; the proud
            // half rises from the pivot to its end, curving more towards the
            // end (facing down when it is the upper half, up when the lower).
            V3 n{0, 0, 1};
            if (proud) n = Norm({0, (on ? -1.0 : 1.0) * (0.4 + 0.6 * reach), 1.0});
            double edge = 0;
            if (dp > -1.8) {  // rounded edges
                double ex, ey;
                RoundRectDir(wx, wy, px0, py0, px1, py1, prad, &ex, &ey);
                const double t = 0.8 * dm::smoothstep(-1.8, 0.0, dp);
                n = Norm({n.x + ex * t, n.y + ey * t, n.z});
                edge = dm::smoothstep(-1.8, -0.4, dp);
            }
            const double endDist = on ? (py1 - wy) : (wy - py0);
            if (proud && endDist > 1.5 && endDist < 6.5) {  // grip ridges across the proud end
                const double ridge = 0.3 * dm::sin2pi((endDist - 1.5) / 1.67);
                n = Norm({n.x, n.y + (on ? -ridge : ridge), n.z});
            }
            Rgb c = Plastic(n, paddle, proud ? 0.30 : 0.10, 28.0);
            if (proud) {
                // The raised end's edge catches the light from above as a bright line.
                if (endDist < 1.6) c = c + Rgb{0.16, 0.16, 0.16} * dm::smoothstep(1.6, 0.3, endDist);
            } else {
                // The pressed half lies down in the housing: little light reaches it,
                // least next to the proud half, whose shadow lies across the crease.
                c = c * 0.32;
                const double fromPivot = std::abs(y - pivot);
                c = c * (0.25 + 0.75 * dm::smoothstep(0.5, 7.0, fromPivot));
                // And the lip of the opening shades its far end.
                const double toEnd = on ? (wy - py0) : (py1 - wy);
                c = c * (0.45 + 0.55 * dm::smoothstep(0.0, 4.5, toEnd));
            }
            // The crease at the pivot, where the two halves meet.
            c = c * (0.35 + 0.65 * dm::smoothstep(0.4, 1.4, std::abs(y - pivot)));
            // Paint on top: the selected legend keeps most of its brightness in the shadow.
            const bool selected = on ? upperHalf : !upperHalf;
            const double ink = (upperHalf ? onText.At(x, y) : offText.At(x, y)) * (1.0 - 0.6 * edge);
            const Rgb legend = selected ? bright * 0.9 : Plastic(n, dull, 0.05, 28.0) * (proud ? 1.0 : 0.45);
            return lerp(c, legend, ink);
        }
        if (!on) {
            // End face of the proud upper end, catching the light from above.
            const double top = pivot - (pivot - py0) * 1.06;
            const double half = 0.5 * (px1 - px0) * 1.07;
            const double de = RoundRect(x, y, 28.0 - half, top - kEndFace, 28.0 + half, top + prad, prad);
            if (de <= 0 && y < top) {
                const double u = (top - y) / kEndFace;  // 0 at the face's edge, 1 at its far edge
                const V3 n = Norm({0, -0.9, 0.45 + 0.3 * (1.0 - u)});
                return Plastic(n, paddle, 0.3, 20.0) * (0.75 + 0.25 * (1.0 - u));
            }
        }

        const double dh = RoundRect(x, y, hx0, hy0, hx1, hy1, hr);
        if (dh > 0) return kBlack;
        const double dopen = RoundRect(x, y, ox0, oy0, ox1, oy1, orad);
        if (dopen > 0) {
            // Moulded housing with a rounded outer edge and a lip round the opening.
            double ex, ey;
            V3 n{0, 0, 1};
            if (dh > -2.5) {
                RoundRectDir(x, y, hx0, hy0, hx1, hy1, hr, &ex, &ey);
                n = Tilted(ex, ey, 0.85 * dm::smoothstep(-2.5, 0.0, dh));
            } else if (dopen < 1.5) {
                RoundRectDir(x, y, ox0, oy0, ox1, oy1, orad, &ex, &ey);
                n = Tilted(ex, ey, -0.7 * dm::smoothstep(1.5, 0.0, dopen));
            }
            // At ON the proud lower end throws a shadow on the lip below it.
            const double below = y - (pivot + (py1 - pivot) * 1.06);
            const double shadow =
                on && below > -0.5 && x > px0 - 0.5 && x < px1 + 2.5 ? 0.25 + 0.75 * dm::smoothstep(0.0, 4.5, below) : 1.0;
            const double grain = 1.0 + 0.06 * dm::sin2pi(x * 1.7 + y * 0.37) * dm::sin2pi(y * 1.3 - x * 0.21);
            return Plastic(n, housing * grain, 0.08, 18.0) * shadow;
        }
        // Inside the opening, round the paddle: the well. Below a pressed
        // lower end its inner wall faces up into the light.
        if (!on && y > py1) {
            const V3 n = Norm({0, -0.9, 0.45});
            return Plastic(n, housing * 1.6, 0.05, 10.0) * 0.8;
        }
        const double v = 0.003;
        return {v, v, v};
    };
    return Finish(scene, 56, 94);
}

// ---- toggle lever ------------------------------------------------------------

Bytes LeverPicture(bool up) {
    constexpr double kCx = 28, kCy = 47;
    constexpr double kWasherOut = 15.5, kCollarOut = 12.6, kHole = 5.6;
    constexpr double kReach = 31.0;  // collar centre to the tip's centre, as drawn
    const double dir = up ? -1.0 : 1.0;
    // The lever leans out of the panel; the side facing the viewer tilts
    // towards the collar.
    const double lean = 0.4;

    const Rgb steel{0.55, 0.56, 0.58}, chrome{0.85, 0.86, 0.88};
    const Rgb gunmetal{0.09, 0.09, 0.10};
    const Rgb red{0.62, 0.018, 0.012};

    auto shaftHalfWidth = [](double t) { return 2.5 + 1.5 * t; };
    auto inShaft = [&](double x, double y) {
        const double s = (y - kCy) * dir;
        if (s < 0 || s > kReach) return false;
        return std::abs(x - kCx) < shaftHalfWidth(s / kReach);
    };
    const double tipY = kCy + dir * kReach;
    constexpr double kTipW = 5.4, kTipL = 7.2;

    Scene scene = [=](double x, double y) -> Rgb {
        // Red tip: an ellipsoid cap on the end of the lever.
        {
            const double ex = (x - kCx) / kTipW, ey = (y - tipY) / kTipL;
            const double q = ex * ex + ey * ey;
            if (q < 1.0) {
                const double ez = std::sqrt(1.0 - q);
                const V3 n = Norm({ex / kTipW, ey / kTipL + dir * -0.05, ez / 5.0});
                Rgb c = Plastic(n, red, 0.75, 45.0);
                const double rim = Surround(Mirror(n));
                return c + Rgb{0.05, 0.05, 0.05} * rim;
            }
        }
        // Lever shaft: dark metal cylinder.
        if (inShaft(x, y)) {
            const double s = (y - kCy) * dir;
            const double w = shaftHalfWidth(s / kReach);
            const double a = (x - kCx) / w;
            const double b = std::sqrt(std::max(0.0, 1.0 - a * a));
            const V3 n = Norm({a, -dir * lean * b, b});
            Rgb c = Metal(n, gunmetal * 0.9, 0.25) + Plastic(n, gunmetal * 0.4, 0.25, 40.0);
            // The root of the lever sinks into the bore.
            return c * (0.35 + 0.65 * dm::smoothstep(1.0, 5.0, s));
        }
        const double dx = x - kCx, dy = y - kCy, r = Hypot(dx, dy);
        const double ux = r > 0 ? dx / r : 0, uy = r > 0 ? dy / r : 0;
        if (r > kWasherOut) return kBlack;
        // The lever's shadow falls down and to the right.
        const double shade = inShaft(x - 1.4, y - 2.2) ? 0.35 : 1.0;
        if (std::abs(r - kCollarOut) < 0.45) return Rgb{0.01, 0.01, 0.01} * shade;  // seam under the nut
        if (r >= kCollarOut) {
            // Flat washer with a chamfered edge.
            const double t = (r - kCollarOut) / (kWasherOut - kCollarOut);
            const double tilt = 0.75 * dm::smoothstep(0.55, 1.0, t);
            Rgb c = Metal(Tilted(ux, uy, tilt), steel, 0.7);
            c = c * (1.0 + 0.05 * dm::sin2pi(r * 3.1));
            return c * shade;
        }
        if (r >= kHole) {
            // Domed collar nut, polished.
            const double t = (r - kHole) / (kCollarOut - kHole);
            const double u = 2.0 * t - 1.0;
            const double tilt = (u < 0 ? -1.0 : 1.0) * 0.9 * dm::pow(std::abs(u), 1.5);
            Rgb c = Metal(Tilted(ux, uy, tilt), chrome, 0.15);
            // Knurled outer band.
            if (t > 0.78) c = c * (0.75 + 0.25 * (0.5 + 0.5 * dm::cos2pi(36.0 * dm::atan2(uy, ux) / (2 * dm::kPi))));
            return c * shade;
        }
        // Bushing bore, with the lever's pivot ball inside it.
        constexpr double kBall = 3.9;
        if (r < kBall) {
            const V3 n = Tilted(ux, uy, r / kBall);
            return Metal(n, gunmetal * 1.2, 0.3) * (0.5 + 0.5 * dm::smoothstep(kBall, 0.0, r));
        }
        const double v = 0.004 + 0.01 * dm::smoothstep(kBall, kHole, r);
        return {v, v, v};
    };
    return Finish(scene, 56, 94);
}

}  // namespace assetgen
