/** Shown while settings and languages load: the application icon, gently pulsing. */
export function BootScreen() {
  return (
    <div className="boot-screen" aria-busy="true">
      <img src="/favicon.svg" width={72} alt="" className="boot-icon" />
    </div>
  );
}
