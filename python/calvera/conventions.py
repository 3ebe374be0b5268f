"""The one basis of every physical output of calvera."""

CONVENTION = (
    "Frame: z the stack normal into the stack, x-z the plane of incidence, the tangential "
    "wave vector along +x; fields exp(i(k.r - omega t)), so absorbing media have Im eps > 0. "
    "Basis of an isotropic outer medium: s = +y for every wave, p = s x k for the wave's own "
    "direction (incident p = (cos a, 0, -sin a), reflected p = (-cos a, 0, -sin a)); so at "
    "normal incidence rpp = -rss. A uniaxial outer medium puts its extraordinary wave in the "
    "p slot and its ordinary wave in the s slot. Jones amplitudes jpp, jsp, jps, jss: first "
    "letter the outgoing polarisation. Power fractions: normal component of the time-averaged "
    "Poynting vector of the outgoing wave over that of the incident wave.")

calvera_conventions = CONVENTION
