"""One RPM package of the sample world, as the spec generator needs it."""

from dataclasses import dataclass, field


@dataclass
class Package:
    name: str
    version: str
    release: str
    arch: str
    epoch: str = ""
    requires: list = field(default_factory=list)
    provides: list = field(default_factory=list)
    conflicts: list = field(default_factory=list)
    obsoletes: list = field(default_factory=list)
    recommends: list = field(default_factory=list)
    supplements: list = field(default_factory=list)
    files: list = field(default_factory=list)

    @staticmethod
    def from_evr(name, evr, arch, **deps):
        """evr is "[epoch:]version-release", as rpm prints it."""
        epoch, _, rest = evr.rpartition(":")
        version, release = rest.rsplit("-", 1)
        return Package(name, version, release, arch, epoch, **deps)

    @property
    def nevra(self):
        """name-version-release.arch, the name rpm -qa prints."""
        return f"{self.name}-{self.version}-{self.release}.{self.arch}"

    @property
    def file_name(self):
        return self.nevra + ".rpm"

    def evr(self):
        return (self.epoch + ":" if self.epoch else "") + f"{self.version}-{self.release}"
