import { useTranslate } from '../../core/use_translate';
import { useStore } from '../../core/use_store';
import { Dialog } from '../../core/widgets/Dialog';
import { discardRecovered, recoveryOfferStore, restoreRecovered } from './unsaved_work';

/** Offers back the transcripts an earlier run could not save. The user must choose. */
export function RecoveryDialog() {
  const t = useTranslate();
  const offered = useStore(recoveryOfferStore, (state) => state.offered);
  if (offered.length === 0) return null;
  return (
    <Dialog
      title={t('recovery.title')}
      footer={
        <>
          <button type="button" className="btn" onClick={() => void discardRecovered()}>
            {t('recovery.discard')}
          </button>
          <button type="button" className="btn btn-primary" onClick={restoreRecovered} autoFocus>
            {t('recovery.restore')}
          </button>
        </>
      }
    >
      <p className="recovery-text">{t('recovery.text')}</p>
      <ul className="recovery-list">
        {offered.map((job) => (
          <li key={job.id}>
            <bdi>{job.name}</bdi>
          </li>
        ))}
      </ul>
    </Dialog>
  );
}
