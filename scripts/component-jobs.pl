#!/usr/bin/perl
# Writes jobs that call the maker's outside components (the secure-print encryption module, a
# serial-number module with the usage-data component, the manual-duplex dialog, the
# bidirectional setup module) on the example machine, and prints one job a line: its name, the
# machine and the job description and the component files it loads, tab-separated. scripts/test-windows.sh prints each with the
# simulated components and with the components as real DLLs.
#   scripts/component-jobs.pl SOURCE_DIR OUT_DIR
use strict;
use warnings;
use JSON::PP;

my ($source, $out) = @ARGV;
die "usage: component-jobs.pl SOURCE_DIR OUT_DIR\n" unless defined $out;
my $json = JSON::PP->new->canonical->pretty;
my $driver = 'C:\\Windows\\System32\\spool\\drivers\\x64\\3\\';

sub example {
  open(my $f, '<:raw', "$source/examples/queue-default.json") or die "queue-default.json: $!\n";
  local $/;
  my $machine = $json->decode(<$f>);
  $machine->{user}{now} = '2024-03-14T09:45:00Z';  # the records carry the time
  return $machine;
}
sub spew {
  my ($name, $value) = @_;
  my $path = "$out/$name";
  open(my $f, '>:raw', $path) or die "$path: $!\n";
  print $f $json->encode($value);
  close($f) or die "$path: $!\n";
  return $path;
}
sub job {
  my ($name, $machine, $job, $loads) = @_;
  print join("\t", $name, spew("machine-$name.json", $machine), spew("job-$name.json", $job),
    $loads), "\n";
}

# A secure job: captured, then handed to the encryption module with its key.
my $secure = example();
push @{$secure->{queue}{printerData}}, {key => 'PrinterDriverData\\JCTData',
  name => 'SecurePrintKeyProviders', type => 'REG_SZ', data => 'vx'};
$secure->{outside} = {encryptionModule => JSON::PP::true};
job('secure', $secure, {jobId => 7, parameters => '/j=Key 42', private => {secureJobMode => 1},
  pages => [{lines => ['Salaries']}]}, 'KVSECP01.DLL');

# Manual duplex with its dialog, and the usage record with a named serial-number module.
my $dialog = example();
push @{$dialog->{queue}{installedDriver}{dependentFiles}}, "${driver}KVEVNT01.DLL";
$dialog->{features}{VXPCompositeUSBGetSerialNumber} = 'VXSN.DLL_GetSerial';
$dialog->{outside} = {duplexDialog => {answer => 0}, usageData => JSON::PP::true,
  serialNumberModule => {file => 'VXSN.DLL', function => 'GetSerial', answer => 'SN42'}};
job('dialog', $dialog, {datatype => 'EMF', machine => '\\\\WS-JDOE', pageCount => 4,
  private => {manualDuplex => 1, manualDuplexSteps => [1 .. 24]},
  features => {ManualDuplex => 'TRUE'}, pages => [{lines => ['Text']}]}, 'KVEVNT01.DLL VXSN.DLL');

# The serial number from the device, through the bidirectional components and their setup
# module.
my $bidi = example();
$bidi->{queue}{dataWriteNeedsAdmin} = JSON::PP::false;
push @{$bidi->{queue}{installedDriver}{dependentFiles}}, map { "$driver$_" }
  qw(kvbproPS.dll kvbpro.exe kvbmiapi.dll Kvboidps.dll Kvboid.dll KVBMINI.DLL);
$bidi->{outside} = {usageData => JSON::PP::true, networkDiscovery => {found => 1},
  miniInstaller => {answer => 0}, deviceQuery => {answers => [
    {oid => '1.3.6.1.4.1.77.2.3.9.4.2.1.1.3.3.0', type => 4, text => 'ABC'},
    {oid => '1.3.6.1.4.1.77.2.3.9.1.1.7.0', type => 4, hex => '4d46473a4b563b434d44'},
    {oid => '1.3.6.1.2.1.43.5.1.1.10.1', type => 2, hex => '03000000'}]}};
job('bidi', $bidi, {pages => [{lines => ['Usage']}]}, 'kvbmini.dll');
